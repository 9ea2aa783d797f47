#include "intercom/SputnikThread.h"

#include "core/utils/sleeper.h"

SputnikThread::SputnikThread(const QString& serial_, const QString& token_, const QString& file_, int count_,
                             int interval_)
    : serial(serial_)
    , token(token_)
    , file(file_)
    , count(count_)
    , interval(interval_)
    , service(SputnikIntercom::service::from_settings())
{
}

SputnikThread::~SputnikThread()
{
    stop();
    wait();
}

void SputnikThread::stop()
{
    stop_requested = true;
}

void SputnikThread::run()
{
    SputnikIntercom client(serial, token, service);
    client.set_timeout_ms(timeout_ms);
    client.set_stop_flag(&stop_requested);
    client.set_clock(time);
    const auto report = [this, &client] {
        if (!stop_requested)
            emit failed(int(client.last_failure()));
        emit error(3);
    };
    const QString device = client.findDeviceId();
    if (device.isEmpty()) {
        report();
        return;
    }
    utils::sleeper* sleeper = utils::sleeper::or_system(pauses);
    const qint64 wait_ms = qMax<qint64>(0, qint64(interval) + extra_wait_ms);
    const qint64 ticks = (wait_ms + tick_ms - 1) / tick_ms;
    while (!stop_requested && count != 0) {
        if (client.sendEmergency(file, count, device))
            emit playing();
        else
            report();
        if (count != 0)
            --count;
        for (qint64 i = 0; i < ticks && !stop_requested; ++i) {
            emit playing();
            if (!sleeper->sleep_us(qint64(tick_ms) * 1000, &stop_requested))
                break;
        }
    }
    emit error(0);
}
