// Runs the exchange with the outside intercom service for one intercom off the GUI
// thread: one device lookup, then a number of announcement uploads, each followed
// by a wait as long as the sound plus five seconds, ticking every 500 ms.
#pragma once

#include "intercom/SputnikIntercom.h"

#include <QtCore/QThread>

#include <atomic>

namespace utils {
class clock;
class sleeper;
}

class SputnikThread : public QThread
{
    Q_OBJECT

public:
    // The wait after an upload: the sound's length plus this, in ticks of tick_ms.
    static constexpr int extra_wait_ms = 5000;
    static constexpr int tick_ms = 500;

    // count: uploads to make (at least 1); interval: the sound's length in ms. The
    // service's address and certificate rule are read from the application settings
    // here, on the creating thread. No parent.
    SputnikThread(const QString& serial, const QString& token, const QString& file, int count, int interval);
    // Stops and waits for the thread.
    ~SputnikThread() override;

    // Asks the thread to end: a waiting request ends within
    // SputnikIntercom::stop_check_ms, a wait at its next tick; nothing more is sent.
    // Any thread.
    void stop();
    bool stop_is_requested() const { return stop_requested.load(); }

    // Before start (tests): the service, the pauses between ticks, the request
    // time-out.
    void set_service(const SputnikIntercom::service& where) { service = where; }
    void set_sleeper(utils::sleeper* s) { pauses = s; }
    void set_timeout_ms(int ms) { timeout_ms = ms; }
    void set_clock(utils::clock* c) { time = c; }

signals:
    // After each successful upload and at every tick of the waits.
    void playing();
    // 3: a lookup or an upload failed; 0: the thread is done (after the lookup
    // failed, 3 alone).
    void error(int error);
    // Just before error 3, unless a stop was asked: why the request failed (a
    // SputnikIntercom::failure as int).
    void failed(int reason);

protected:
    void run() override;

private:
    QString serial;
    QString token;
    QString file;
    std::atomic_bool stop_requested{false};
    int count = 1;
    int interval = 0;
    SputnikIntercom::service service;
    utils::sleeper* pauses = nullptr;
    utils::clock* time = nullptr;
    int timeout_ms = SputnikIntercom::request_timeout_ms;
};
