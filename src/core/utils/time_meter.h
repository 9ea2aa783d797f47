// Steady-clock stopwatch with millisecond texts.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QString>

namespace utils {

class time_meter
{
public:
    // Measures the steady time of `source` (nullptr: the system clock); tests pass
    // a manual clock to avoid sleeping.
    explicit time_meter(utils::clock* source = nullptr);
    virtual ~time_meter() = default;

    void restart();
    double elapsed() const;    // seconds
    double elapsed_ms() const; // milliseconds
    // " = 12.3457 ms."
    QString elapsed_text() const;
    // "12.3457 ms"
    QString elapsed_ms_text() const;

private:
    utils::clock* source;
    utils::clock::steady_point start;
};

} // namespace utils
