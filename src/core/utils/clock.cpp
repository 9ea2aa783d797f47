#include "core/utils/clock.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace utils {

namespace {

class system_clock final : public clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 now_ms() const override { return QDateTime::currentMSecsSinceEpoch(); }
    steady_point steady() const override { return std::chrono::steady_clock::now(); }
    // A precise timer whatever the delay: Qt's own single shots of 2 s or more are
    // coarse and may fire 5 % early, which would cut a deadline short. The timer is a
    // child of the context, so it goes with it.
    void single_shot(int milliseconds, QObject* context, std::function<void()> function) override
    {
        if (!context || context->thread() != QThread::currentThread()) {
            QTimer::singleShot(qMax(0, milliseconds), Qt::PreciseTimer, context, std::move(function));
            return;
        }
        auto* timer = new QTimer(context);
        timer->setObjectName(QStringLiteral("utils::clock single shot"));
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [timer, function = std::move(function)] {
            timer->deleteLater();
            function();
        });
        timer->start(qMax(0, milliseconds));
    }
};

} // namespace

clock* clock::system()
{
    static system_clock* instance = new system_clock;
    return instance;
}

} // namespace utils
