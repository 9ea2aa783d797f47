#include "core/utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace utils {

namespace {

class system_clock final : public clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    steady_point steady() const override { return std::chrono::steady_clock::now(); }
    void single_shot(int milliseconds, QObject* context, std::function<void()> function) override
    {
        QTimer::singleShot(qMax(0, milliseconds), context, std::move(function));
    }
};

} // namespace

clock* clock::system()
{
    static system_clock* instance = new system_clock;
    return instance;
}

} // namespace utils
