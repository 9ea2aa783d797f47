#include "common/timeout.h"

#include <QtCore/QTimer>

namespace common {

namespace {
constexpr int default_poll_ms = 100;
}

timeout::timeout(QObject* parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    timer->setInterval(default_poll_ms);
    connect(timer, &QTimer::timeout, this, &timeout::timer_fired);
}

timeout::~timeout()
{
    timer->stop();
}

void timeout::start(uint delay_ms, const QVariant& data)
{
    if (timer->isActive())
        return;
    ms = delay_ms;
    user_data = data;
    elapsed.restart();
    timer->start();
}

void timeout::cancel()
{
    if (!timer->isActive())
        return;
    user_data = QVariant();
    timer->stop();
}

bool timeout::is_pending() const
{
    return timer->isActive();
}

void timeout::set_poll_interval(int poll_ms)
{
    timer->setInterval(poll_ms);
}

void timeout::timer_fired()
{
    if (!timer->isActive() || elapsed.elapsed() < static_cast<qint64>(ms))
        return;
    const QVariant data = user_data;
    user_data = QVariant();
    timer->stop();
    emit timed_out(ms, data);
}

} // namespace common
