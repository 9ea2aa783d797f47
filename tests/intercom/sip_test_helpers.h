// Helpers of the SIP tests: their start (a private PulseAudio, the test server as the
// main server, a connected client), the journal's old-log texts, the Qt messages
// written while a capture lives, and the REGISTER requests the test server's relay got.
#pragma once

#include "core/logs/record.h"
#include "db/servers.h"
#include "intercom/sip_client.h"
#include "support/private_pulse.h"
#include "support/sip_door.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtTest/QTest>

#include <memory>

namespace siptest {

inline QStringList old_log_since(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::old_log))
        out.append(r.lines.join(QLatin1Char('\n')));
    return out;
}

inline bool any_contains(const QStringList& texts, const QString& needle)
{
    for (const QString& t : texts) {
        if (t.contains(needle))
            return true;
    }
    return false;
}

// The Qt messages written while it lives (one capture at a time).
class qt_messages
{
public:
    qt_messages()
    {
        current() = &texts;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (current())
                current()->append(text);
        });
    }
    ~qt_messages()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    qt_messages(const qt_messages&) = delete;
    qt_messages& operator=(const qt_messages&) = delete;

    QStringList texts;

private:
    static QStringList*& current()
    {
        static QStringList* list = nullptr;
        return list;
    }
    QtMessageHandler previous;
};

inline QList<testsupport::sip_datagram> requests_of(testsupport::test_server& server, const QString& method)
{
    QList<testsupport::sip_datagram> out;
    for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
        if (d.method == method)
            out.append(d);
    }
    return out;
}

// How a SIP test's private PulseAudio (where the client's sounds play) started.
enum class pulse_start { started, not_installed, failed };

// The first step of a SIP test: the user folders isolated, then a private PulseAudio
// in dir's "pulse" folder with the null sink "sink".
inline pulse_start start_pulse(testsupport::private_pulse& pulse, testsupport::temp_dir& dir)
{
    testsupport::isolate_user_folders();
    if (!testsupport::private_pulse::available())
        return pulse_start::not_installed;
    if (!QDir().mkpath(dir.file("pulse")) || !pulse.start(dir.file("pulse"), QStringLiteral("sink")))
        return pulse_start::failed;
    return pulse_start::started;
}

// Starts the test server over the data folder, gives its relay the client's SIP
// account and adds it as the main server, signed in as user; false with the reason
// in `error`.
inline bool start_main_server(testsupport::test_server& server, const QString& data, const QString& login,
                              const QString& secret, const QString& user, const QString& password, QString& error)
{
    if (!server.start(data)) {
        error = server.error_text();
        return false;
    }
    if (!server.sip_account(login, secret)) {
        error = QStringLiteral("the relay took no account");
        return false;
    }
    return db::servers::instance()->add(QString(), server.address(), user, password, error, {}, {}, 5000);
}

// The same over dir's "data" with an administrator and these cameras.
inline bool start_main_server(testsupport::test_server& server, testsupport::temp_dir& dir, const QJsonArray& cameras,
                              const QString& login, const QString& secret, QString& error)
{
    const QJsonArray users{QJsonObject{{"Login", "admin"}, {"Password", "pw"}, {"UserID", 1},
                                       {"Settings", QJsonObject{{"IsAccountUserAdmin", 1}}}}};
    if (!dir.write("data/users.json", QJsonDocument(users).toJson())
        || !dir.write("data/cameras.json", QJsonDocument(cameras).toJson())) {
        error = QStringLiteral("the test data could not be written");
        return false;
    }
    return start_main_server(server, dir.file("data"), login, secret, "admin", "pw", error);
}

// A SIP client facade over dir's "client" folder (calls on sound files), registering
// at the server's relay with the account; the registration is under way. The SIP
// library runs in this process (the module's own tests reach into it), or with
// in_process false in the SIP process, as the program runs it.
inline std::unique_ptr<db::sip::client> start_client(testsupport::test_server& server, testsupport::temp_dir& dir,
                                                     const QString& login, const QString& secret,
                                                     bool in_process = true)
{
    db::sip::engine_options options;
    options.folder = dir.file("client");
    options.use_files = true;
    options.in_process = in_process;
    auto facade = std::make_unique<db::sip::client>(options);
    facade->set_server("127.0.0.1", QString::number(server.sip_port()), login, secret);
    facade->init();
    return facade;
}

// start_client's facade with its alerts handed to `alert` and `window` as its main
// window, once it is connected; null with the reason in `error` when it is not
// connected within wait_ms.
inline std::unique_ptr<db::sip::client> start_connected_client(testsupport::test_server& server,
                                                               testsupport::temp_dir& dir, const QString& login,
                                                               const QString& secret, QWidget& window,
                                                               db::sip::client::alert_fn alert, int wait_ms,
                                                               QString& error, bool in_process = true)
{
    auto facade = start_client(server, dir, login, secret, in_process);
    facade->set_alert(std::move(alert));
    facade->set_main_window(&window);
    if (!QTest::qWaitFor([&facade] { return facade->state() == uint(db::sip::client::connected); }, wait_ms)) {
        error = QStringLiteral("the client is not connected after %1 ms: %2").arg(wait_ms).arg(facade->state_text());
        return nullptr;
    }
    return facade;
}

// A door of that login (password "pw-" + login) registered at the relay; null when
// its core does not run.
inline std::unique_ptr<testsupport::sip_door> make_door(testsupport::test_server& server, testsupport::temp_dir& dir,
                                                        const QString& user)
{
    auto made = std::make_unique<testsupport::sip_door>();
    if (!server.sip_account(user, "pw-" + user)
        || !made->start(dir.file("door-" + user), server.sip_port(), user, "pw-" + user))
        return nullptr;
    return made;
}

// The demo's door (tools/demo_door.py) calling through the relay on that port; it
// hangs up `seconds` after the answer. `more`: further arguments (its account, the
// callee).
inline void start_demo_door(QProcess& door, int relay_port, int seconds, const QStringList& more = {})
{
    door.setProcessChannelMode(QProcess::MergedChannels);
    door.start(QStringLiteral("python3"), QStringList{QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_door.py"),
                                                      QStringLiteral("--relay"),
                                                      QStringLiteral("127.0.0.1:%1").arg(relay_port),
                                                      QStringLiteral("--seconds"), QString::number(seconds)}
                                              + more);
}

} // namespace siptest
