// One-shot delay with a payload: fires once, at least the given time after an
// accepted start. A start while one is pending is ignored (this is no debounce).
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

namespace common {

class timeout : public QObject
{
    Q_OBJECT

public:
    // Polls on `clock` (nullptr: the system clock).
    explicit timeout(QObject* parent = nullptr, utils::clock* clock = nullptr);
    ~timeout() override;

    // How often a pending start checks its time.
    static constexpr int default_poll_ms = 100;

    // Accepted only while idle: keeps ms and the payload and starts polling.
    void start(uint ms, const QVariant& user_data = QVariant());
    // Drops a pending start without a signal; nothing while idle.
    void cancel();
    bool is_pending() const;

    // How often a pending start checks its time, default_poll_ms unless changed.
    void set_poll_interval(int ms);

signals:
    void timed_out(uint ms, QVariant user_data);

public slots:
    // One poll: signals when the time has come; nothing while idle.
    void timer_fired();

private:
    void schedule_poll();

    utils::clock* clock;
    utils::clock::steady_point started;
    quint32 ms = 0;
    int poll_ms = default_poll_ms;
    bool pending = false;
    // Tells the polls of an earlier start (cancelled or fired) from the current ones.
    quint64 generation = 0;
    QVariant user_data;
};

} // namespace common
