// The SIP endpoint in a process of its own: the SIP module (the SIP library, its
// sound and the gate) runs in the child "velunar-sip", which this object starts,
// drives over the child's standard input and output (frames of sip_frame_reader.h)
// and watches. What crashes the library ends the child, not the program: the calls
// of the child end, the state says the intercom restarts, and a new child is
// started after a bounded back-off with the account and the devices of the last.
// A child that hangs (its library, or the process stopped) is found by a liveness
// check and killed, then restarted the same way. The child is tied to the program:
// it ends when the program ends, however that ends. GUI thread.
#pragma once

#include "sip/sip_engine.h"
#include "sip/sip_frame_reader.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>

namespace utils {
class clock;
} // namespace utils

namespace db::sip {

class process_engine : public QObject, public engine
{
    Q_OBJECT

public:
    // Runs work after delay_ms on this object's thread (a single-shot timer unless
    // tests replace it).
    using scheduler = std::function<void(int delay_ms, std::function<void()> work)>;

    // The waits before a new child: the first after a death, doubled after each
    // child that died within stable_ms of its start, at most the last.
    static constexpr int first_restart_ms = 250;
    static constexpr int longest_restart_ms = 8000;
    static constexpr int stable_ms = 30000;
    // How long the end waits for the child to stop by itself (it unregisters), then
    // after killing it.
    static constexpr int stop_wait_ms = 5000;
    static constexpr int kill_wait_ms = 2000;
    // How long a device list waits for the child's first report.
    static constexpr int first_report_wait_ms = 3000;
    // The liveness check: from its first report on, the child is asked every
    // alive_check_ms to answer through the thread that drives its library; one whose
    // answer has not come answer_wait_ms after the question hangs: it is killed and
    // restarted as after a crash.
    static constexpr int alive_check_ms = 2000;
    static constexpr int answer_wait_ms = 6000;

    // The child's program: "velunar-sip" beside the executable, else where the build
    // put it.
    static QString default_program();

    // Starts the child with these options. program: the child's program (empty:
    // default_program()); schedule: unset, single-shot timers.
    process_engine(const engine_options& options, QObject* parent, QString program = QString(),
                   scheduler schedule = nullptr);
    ~process_engine() override;

    QObject* object() override { return this; }
    bool running() const override { return core_running; }
    bool has_account() const override { return !account.isEmpty(); }
    bool is_registered() const override { return registered; }
    bool sound_devices() const override { return sound_present; }
    void initAccount(const QString& serverAddress, const QString& serverPort, const QString& user,
                     const QString& password) override;
    bool has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                         const QString& password) const override;
    void refreshAccount() override;
    void answer(int callID) override;
    void reject(int callID) override;
    void busy(int callID) override;
    void removeAccount() override;
    QList<audio_device> inputDevices() const override;
    QList<audio_device> outputDevices() const override;
    void setAudioDevices(int captureId, int playbackId) override;

    // The running child's process id (0 while none runs), and how many children were
    // started; for tests.
    qint64 child_pid() const;
    int starts() const { return started_children; }
    // The clock of the liveness check (nullptr: the system clock); the check starts
    // anew on it. For tests.
    void set_clock(utils::clock* clock);

signals:
    void incomingCall(int callID, const QString& callerID);
    void endCall(int callID);
    void stateChanged(bool active, int error);
    void soundChanged(bool present);
    void callSound(int callID, bool available);

private:
    void start_child();
    void send(const QJsonObject& message);
    void read_child();
    void handle(const QJsonObject& message);
    // The child ended or could not start: its calls end, a new one follows.
    void child_gone(const QString& why);
    void wait_first_report() const;
    // The liveness check's rounds, on `time`: a new series (the last one's rounds
    // that are still due do nothing), and one round.
    void start_checks();
    void next_check();
    void check_alive();

    QStringList arguments;
    QString program;
    scheduler schedule;
    QProcess* child = nullptr;
    frame_reader reader;
    QElapsedTimer child_age;
    int started_children = 0;
    int next_restart_ms = first_restart_ms;
    bool stopping = false;

    // The liveness check.
    utils::clock* time = nullptr;
    int check_series = 0;
    int question = 0;        // the token of the last question
    bool asked = false;      // its answer has not come
    qint64 asked_at_ms = 0;  // steady time of `time`

    // What the child last reported.
    bool reported = false;
    bool core_running = false;
    bool registered = false;
    bool sound_present = false;
    QList<audio_device> inputs;
    QList<audio_device> outputs;
    QSet<int> calls;

    // What a new child is given again: the account asked for (server, port, user,
    // password; empty: none) and the devices chosen.
    QStringList account;
    bool devices_chosen = false;
    int capture = 0;
    int playback = 0;
};

} // namespace db::sip
