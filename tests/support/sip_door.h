// A door intercom for the SIP tests: a SIP library core of the test's own, made
// like the client's (db::sip::start_core; sound through files, not devices), that
// registers with the test server's SIP relay and calls through it. Driven on the
// GUI thread by its own timer.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QTimer;

namespace linphone {
class Call;
class Core;
class CoreListener;
} // namespace linphone

namespace testsupport {

class sip_door : public QObject
{
    Q_OBJECT

public:
    explicit sip_door(QObject* parent = nullptr);
    ~sip_door() override;

    // Starts the core over folder (made when missing) and registers
    // "sip:user@127.0.0.1" at 127.0.0.1:port; false when the core does not run.
    bool start(const QString& folder, int port, const QString& user, const QString& password);
    bool registered() const;

    // Calls the address (through the relay when it names the relay's port).
    bool call(const QString& uri);
    // Hangs the current call up.
    void hang_up();
    // Asks the other side of the current call to call uri instead (REFER).
    bool transfer(const QString& uri);
    // No call of the door's core is left (a new call needs the sound the last one
    // held).
    bool idle() const;

    // The names of the states the last call went through ("OutgoingProgress",
    // "Connected", "StreamsRunning", "End", "Released", ...), and the SIP code it
    // ended with (603 for a decline; 0 while it runs or when it ended without one).
    QStringList states() const { return call_states; }
    bool reached(const QString& state) const { return call_states.contains(state); }
    int end_code() const { return ended_with; }

    // The RTP packets the current call's sound received, by sender ("address:port"),
    // counted from the moment its streams run.
    QMap<QString, int> sound_senders() const;

private:
    class events;
    struct sender_counts;

    // Starts counting the senders of the current call's RTP (once its streams run).
    void count_senders();

    std::shared_ptr<linphone::Core> core;
    std::shared_ptr<events> listener;
    std::shared_ptr<linphone::Call> current;
    std::shared_ptr<sender_counts> senders;
    bool counting = false;
    QTimer* ticker = nullptr;
    QStringList call_states;
    int ended_with = 0;
    bool is_registered = false;
};

} // namespace testsupport
