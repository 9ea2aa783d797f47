// Pauses that return at once and are only written down, for sender tests.
#pragma once

#include "core/utils/sleeper.h"

#include <QtCore/QList>

#include <mutex>

namespace testsupport {

class recording_sleeper final : public utils::sleeper
{
public:
    bool sleep_us(qint64 microseconds, const std::atomic_bool* stop) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        asked.append(microseconds);
        return !(stop && stop->load());
    }
    QList<qint64> pauses() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return asked;
    }

private:
    mutable std::mutex mutex;
    QList<qint64> asked;
};

} // namespace testsupport
