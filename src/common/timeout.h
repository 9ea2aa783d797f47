// One-shot delay with a payload: fires once, at least the given time after an
// accepted start. A start while one is pending is ignored (this is no debounce).
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QVariant>

class QTimer;

namespace common {

class timeout : public QObject
{
    Q_OBJECT

public:
    explicit timeout(QObject* parent = nullptr);
    ~timeout() override;

    // Accepted only while idle: keeps ms and the payload and starts polling.
    void start(uint ms, const QVariant& user_data = QVariant());
    // Drops a pending start without a signal; nothing while idle.
    void cancel();
    bool is_pending() const;

    // How often a pending start checks its time, 100 ms unless changed (tests).
    void set_poll_interval(int ms);

signals:
    void timed_out(uint ms, QVariant user_data);

public slots:
    void timer_fired();

private:
    QElapsedTimer elapsed;
    quint32 ms = 0;
    QTimer* timer = nullptr;
    QVariant user_data;
};

} // namespace common
