// The SIP client: registration reports and their state, caller ids from contacts,
// the device lists, and registration with the test server's SIP relay.
#include "api/sip_target.h"
#include "core/logs/journal.h"
#include "sip/Account.h"
#include "sip/QSipClient.h"
#include "intercom/sip_client.h"
#include "sip/sip_devices.h"
#include "sip/sip_process_engine.h"
#include "intercom/sip_test_helpers.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <atomic>
#include <limits>
#include <memory>

namespace {

const QString login = QStringLiteral("3105");
const QString secret = QStringLiteral("s3cr3t-Sip-3105");
constexpr int wait_ms = 15000;

QStringList as_texts(const QList<db::sip::audio_device>& devices)
{
    QStringList out;
    for (const db::sip::audio_device& d : devices)
        out.append(QString::number(d.id) + QLatin1Char(':') + d.name);
    return out;
}

} // namespace

class sip_client_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::temp_dir dir;
    std::unique_ptr<siptest::qt_messages> messages;
    std::unique_ptr<db::sip::client> facade;
    qint64 start_mark = 0;
    int port = 0;

    // The account's address of record, as the library writes it: without the port.
    QString own_address() const { return QStringLiteral("sip:%1@127.0.0.1").arg(login); }

    void set_enabled(bool on)
    {
        settings::manager* manager = settings::manager::instance();
        settings::user_settings user = manager->user_settings();
        user.sip.enable = on;
        manager->set_user_settings(manager->current_account(), user);
    }

    // Unregistered, with no account, and the relay's log and rules cleared.
    bool reset_client()
    {
        facade->stop();
        facade->set_server(QStringLiteral("127.0.0.1"), QString::number(port), login, secret);
        // The account goes on the SIP thread.
        return QTest::qWaitFor([this] { return facade->sip_client()->account() == nullptr; }, wait_ms)
               && server.sip_clear();
    }

    // The REGISTER requests that register. A previous case's account leaves with an
    // unregister (Expires 0) that may reach the registrar after the reset.
    QList<testsupport::sip_datagram> registrations()
    {
        QList<testsupport::sip_datagram> found;
        for (const testsupport::sip_datagram& d : siptest::requests_of(server, "REGISTER")) {
            if (d.header("Expires") != "0" && !d.header("Contact").contains("expires=0"))
                found.append(d);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        messages = std::make_unique<siptest::qt_messages>();
        start_mark = testsupport::journal_mark();
        settings::manager* manager = settings::manager::instance();
        manager->set_current_account(settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("op"),
                                                       QStringLiteral("pw")));
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        port = server.sip_port();
        QVERIFY(port > 0);
        QVERIFY(server.sip_account(login, secret));
        QSipClient::options options;
        options.in_process = true;
        options.folder = dir.file(QStringLiteral("sip"));
        options.use_files = true;
        facade = std::make_unique<db::sip::client>(options);
        QVERIFY(facade->sip_client()->running());
        QCOMPARE(facade->state(), uint(db::sip::client::disabled));
    }

    void cleanupTestCase()
    {
        facade.reset();
        messages.reset();
    }

    // The library keeps its files (its database, its configuration) inside the folder
    // it is given, none beside it.
    void files_stay_in_their_folder()
    {
        QVERIFY(!QDir(dir.file(QStringLiteral("sip"))).entryList(QDir::Files).isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("sip")});
    }

    // Each report sets the state, signals it (also when it stays) and logs it.
    void state_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("error");
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("registered") << true << 200 << 0u << "Подключено";
        QTest::newRow("refused") << false << 401 << 2u << "Ошибка";
        QTest::newRow("cleared") << false << 0 << 1u << "Выключен";
        QTest::newRow("active without a code") << true << 0 << 1u << "Выключен";
        QTest::newRow("SIP process restarting") << false << db::sip::restarting_code << 3u << "Домофон перезапускается";
    }

    void state()
    {
        QFETCH(bool, active);
        QFETCH(int, error);
        QFETCH(uint, state);
        QFETCH(QString, text);
        QSignalSpy changed(facade.get(), &db::sip::client::state_changed);
        const QString line = QStringLiteral("sip state: %1. error code: %2").arg(text).arg(error);
        for (int report = 0; report < 2; ++report) {
            const qint64 mark = testsupport::journal_mark();
            facade->sip_client()->onRegStateChanged(active, error);
            QCOMPARE(siptest::old_log_since(mark), QStringList{line});
        }
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toUInt(), state);
        QCOMPARE(facade->state(), state);
        QCOMPARE(facade->state_text(), text);
        QCOMPARE(db::sip::client::state_text(4), QString());
    }

    void caller_id_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("caller");
        QTest::newRow("registered caller")
            << R"(<sip:4317@127.0.0.1:45220;transport=udp>;+sip.instance="<urn:uuid:1>";expires=3600)" << "4317";
        QTest::newRow("letters and digits") << "<sip:Door7@10.0.0.5>" << "Door7";
        QTest::newRow("without brackets") << "sip:4317@127.0.0.1:5080" << "4317";
        QTest::newRow("dash") << "<sip:door-3@127.0.0.1:5060;transport=udp>" << "door-3";
        QTest::newRow("dot") << "<sip:a.b@127.0.0.1>" << "a.b";
        QTest::newRow("underscore") << "<sip:c_d@127.0.0.1>" << "c_d";
        QTest::newRow("digits") << "<sip:4021@127.0.0.1>" << "4021";
        QTest::newRow("brackets, one letter") << "<sip:x@h>" << "x";
        QTest::newRow("bare, one letter") << "sip:x@h" << "x";
        QTest::newRow("dot without brackets") << "sip:door.1@127.0.0.1" << "door.1";
        QTest::newRow("marks and user-unreserved") << "<sip:a!~*'()&=+$,;?/b@h>" << "a!~*'()&=+$,;?/b";
        QTest::newRow("escape kept as written") << "<sip:door%2D3@h>" << "door%2D3";
        QTest::newRow("display name first") << "\"Door <3>\" <sip:door-3@h>" << "door-3";
        QTest::newRow("plain display name") << "Door <sip:door-3@h>" << "door-3";
        QTest::newRow("character outside the rule") << "<sip:do or@h>" << "";
        QTest::newRow("broken escape") << "<sip:door%2@h>" << "";
        QTest::newRow("empty user part") << "<sip:@127.0.0.1>" << "";
        QTest::newRow("no user part") << "<sip:127.0.0.1:58992;transport=udp>" << "";
        QTest::newRow("no contact") << "" << "";
    }

    void caller_id()
    {
        QFETCH(QString, contact);
        QFETCH(QString, caller);
        QCOMPARE(Account::caller_id(contact), caller);
    }

    // Identity and registrar: one text.
    void account_address()
    {
        QCOMPARE(Account::address("192.168.1.10", "5060", "1001"), QStringLiteral("sip:1001@192.168.1.10:5060"));
    }

    // (name, records, plays) per library device.
    void device_lists_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("records");
        QTest::addColumn<QList<int>>("plays");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("outputs");
        const QString def = QStringLiteral("0:По умолчанию");
        QTest::newRow("none") << QStringList{} << QList<int>{} << QList<int>{} << QStringList{def} << QStringList{def};
        QTest::newRow("both, sink, microphone")
            << QStringList{"Встроенное аудио", "Null sink", "Mic"} << QList<int>{1, 0, 1} << QList<int>{1, 1, 0}
            << QStringList{def, "1:Встроенное аудио", "3:Mic"} << QStringList{def, "1:Встроенное аудио", "2:Null sink"};
        QTest::newRow("neither keeps its id") << QStringList{"default", "Mic"} << QList<int>{0, 1} << QList<int>{0, 0}
                                              << QStringList{def, "2:Mic"} << QStringList{def};
    }

    void device_lists()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, records);
        QFETCH(QList<int>, plays);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, outputs);
        QList<db::sip::device_entry> entries;
        for (int i = 0; i < names.size(); ++i)
            entries.append({names.at(i), records.at(i) != 0, plays.at(i) != 0});
        const db::sip::device_lists lists = db::sip::make_device_lists(entries);
        QCOMPARE(as_texts(lists.inputs), inputs);
        QCOMPARE(as_texts(lists.outputs), outputs);
    }

    // A chosen id over three listed devices.
    void device_choice_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::newRow("0: default") << 0 << int(db::sip::device_choice::system_default) << -1;
        QTest::newRow("negative: default") << -3 << int(db::sip::device_choice::system_default) << -1;
        QTest::newRow("first") << 1 << int(db::sip::device_choice::listed) << 0;
        QTest::newRow("last") << 3 << int(db::sip::device_choice::listed) << 2;
        QTest::newRow("5: unchanged") << 5 << int(db::sip::device_choice::keep) << -1;
        QTest::newRow("9: unchanged") << 9 << int(db::sip::device_choice::keep) << -1;
    }

    void device_choice()
    {
        QFETCH(int, id);
        QFETCH(int, kind);
        QFETCH(int, index);
        const db::sip::device_choice choice = db::sip::choose_device(id, 3);
        QCOMPARE(int(choice.what), kind);
        QCOMPARE(choice.index, index);
    }

    // The running core's lists start with the default entry; ids past the list
    // change nothing and do not fail.
    void core_devices()
    {
        const QList<db::sip::audio_device> inputs = facade->input_devices();
        const QList<db::sip::audio_device> outputs = facade->output_devices();
        QVERIFY(!inputs.isEmpty() && !outputs.isEmpty());
        QCOMPARE(inputs.first().id, 0);
        QCOMPARE(inputs.first().name, QStringLiteral("По умолчанию"));
        QCOMPARE(outputs.first().name, QStringLiteral("По умолчанию"));
        facade->sip_client()->setAudioDevices(5, 9);
        facade->sip_client()->setAudioDevices(0, -1);
        QCOMPARE(as_texts(facade->input_devices()), as_texts(inputs));
    }

    void registers()
    {
        QVERIFY(reset_client());
        QSignalSpy changed(facade.get(), &db::sip::client::state_changed);
        const qint64 mark = testsupport::journal_mark();
        facade->init();
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QCOMPARE(changed.count(), 1);
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark), "sip state: Подключено. error code: 200"));
        const auto registers = registrations();
        QCOMPARE(registers.size(), 2);
        for (const auto& r : registers) {
            QCOMPARE(r.start_line(), QStringLiteral("REGISTER sip:127.0.0.1:%1 SIP/2.0").arg(port));
            QVERIFY2(r.header("From").contains(own_address()), qPrintable(r.text));
            QVERIFY2(r.header("To").contains(own_address()), qPrintable(r.text));
        }
        QVERIFY(registers.at(0).header("Authorization").isEmpty());
        QVERIFY2(registers.at(1).header("Authorization").contains(QStringLiteral("username=\"%1\"").arg(login)),
                 qPrintable(registers.at(1).text));
    }

    // A registration the registrar refuses shows "Ошибка" with its code, also a 401
    // that carries no challenge.
    void refused_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("forbidden") << 403;
        QTest::newRow("server error") << 500;
        QTest::newRow("401 without a challenge") << 401;
    }

    void refused()
    {
        QFETCH(int, code);
        QVERIFY(reset_client());
        QVERIFY(server.sip_rule("REGISTER", code, 0));
        const qint64 mark = testsupport::journal_mark();
        facade->init();
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::disconnected), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(siptest::any_contains(siptest::old_log_since(mark),
                                                       QStringLiteral("sip state: Ошибка. error code: %1").arg(code)),
                                 wait_ms);
        QCOMPARE(facade->state_text(), QStringLiteral("Ошибка"));
        QVERIFY(server.sip_clear());
    }

    // Switching the SIP option off unregisters (Expires 0) and shows state 1; on
    // again registers with the stored data.
    void enable_setting()
    {
        QVERIFY(reset_client());
        set_enabled(true);
        facade->init();
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QVERIFY(server.sip_clear());
        set_enabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::disabled), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!siptest::requests_of(server, "REGISTER").isEmpty(), wait_ms);
        const auto leaving = siptest::requests_of(server, "REGISTER").first();
        QVERIFY2(leaving.header("Expires") == "0" || leaving.header("Contact").contains("expires=0"),
                 qPrintable(leaving.text));
        QTRY_VERIFY_WITH_TIMEOUT(facade->sip_client()->account() == nullptr, wait_ms);
        set_enabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
    }

    // Incomplete data make no account: nothing reported, the state stays "Выключен",
    // the journal says what is missing, and complete data register at once.
    void incomplete_data_make_no_account_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("sip_port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("missing");
        const QString p = QString::number(port);
        QTest::newRow("no password") << "127.0.0.1" << p << login << "" << "password";
        QTest::newRow("no login") << "127.0.0.1" << p << "" << secret << "login";
        QTest::newRow("nothing") << "" << "" << "" << "" << "server, port, login, password";
    }

    void incomplete_data_make_no_account()
    {
        QFETCH(QString, host);
        QFETCH(QString, sip_port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, missing);
        QVERIFY(reset_client());
        QSipClient* sip = facade->sip_client();
        QSignalSpy changed(sip, &QSipClient::stateChanged);
        const qint64 mark = testsupport::journal_mark();
        // The switch turned on before any data came: the facade's own path.
        facade->set_server(host, sip_port, user, password);
        set_enabled(false);
        set_enabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(siptest::old_log_since(mark).contains(
                                     QStringLiteral("sip. no registration: the account data have no ") + missing),
                                 wait_ms);
        QVERIFY(sip->account() == nullptr);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(facade->state_text(), QStringLiteral("Выключен"));
        // The data arrive later, as from the sign-in.
        facade->set_server(QStringLiteral("127.0.0.1"), QString::number(port), login, secret);
        facade->init();
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QCOMPARE(registrations().size(), 2);
    }

    // init again with the same data sends the registration again; with other data it
    // replaces the account.
    void init_again_registers_again()
    {
        QVERIFY(reset_client());
        facade->init();
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        Account* first = facade->sip_client()->account();
        QVERIFY(server.sip_clear());
        facade->init();
        QTRY_VERIFY_WITH_TIMEOUT(!registrations().isEmpty(), wait_ms);
        QCOMPARE(facade->sip_client()->account(), first);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);

        const QString other = QStringLiteral("3106");
        QVERIFY(server.sip_account(other, secret));
        QVERIFY(server.sip_clear());
        facade->set_server(QStringLiteral("127.0.0.1"), QString::number(port), other, secret);
        facade->init();
        QTRY_VERIFY_WITH_TIMEOUT(!registrations().isEmpty(), wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QVERIFY2(registrations().last().header("From").contains(QStringLiteral("sip:3106@")),
                 qPrintable(registrations().last().text));
    }

    // Called from another thread, init registers once, through the GUI thread; the
    // account lives on the SIP thread.
    void init_from_another_thread()
    {
        QVERIFY(reset_client());
        const int inits = facade->init_count();
        std::unique_ptr<QThread> caller(QThread::create([this] { facade->init(); }));
        caller->start();
        QVERIFY(caller->wait(wait_ms));
        QCOMPARE(facade->init_count(), inits + 1);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QVERIFY(facade->sip_client()->account());
        QCOMPARE(facade->sip_client()->account()->thread(), facade->sip_client()->sip_thread());
        QCOMPARE(registrations().size(), 2);
    }

    // A data folder that cannot be made: the library does not run, and init says so.
    void library_not_running()
    {
        QVERIFY(dir.write(QStringLiteral("plain-file"), "x"));
        QSipClient::options options;
        options.in_process = true;
        options.folder = dir.file(QStringLiteral("plain-file/sip"));
        options.start_timeout_ms = 100;
        db::sip::client broken(options);
        QVERIFY(!broken.sip_client()->running());
        QSignalSpy changed(&broken, &db::sip::client::state_changed);
        const qint64 mark = testsupport::journal_mark();
        broken.set_server(QStringLiteral("127.0.0.1"), QString::number(port), login, secret);
        broken.init();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(broken.state(), uint(db::sip::client::disconnected));
        const QStringList logged = siptest::old_log_since(mark);
        QVERIFY(logged.contains(QStringLiteral("sip. error while init accout. lib not running")));
        QVERIFY(logged.contains(QStringLiteral("sip state: Ошибка. error code: 1")));
    }

    // A SIP library without the grammar it parses identities with would abort the
    // process at the first SIP MESSAGE: the client does not start it, says so in the
    // journal and shows "Ошибка".
    void grammar_missing()
    {
        QSipClient::options options;
        options.in_process = true;
        options.folder = dir.file(QStringLiteral("no-grammar"));
        options.identity_grammar = QStringLiteral("no_such_grammar");
        const qint64 mark = testsupport::journal_mark();
        db::sip::client broken(options);
        QVERIFY(!broken.sip_client()->running());
        broken.set_server(QStringLiteral("127.0.0.1"), QString::number(port), login, secret);
        broken.init();
        QCOMPARE(broken.state(), uint(db::sip::client::disconnected));
        QCOMPARE(broken.state_text(), QStringLiteral("Ошибка"));
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::sound))
            logged = logged || (r.level == logs::message_level::error && r.lines.join('\n').contains("no_such_grammar"));
        QVERIFY(logged);
    }

    // A SIP thread that does not answer (held by a work of 4 s) holds a device list
    // at most QSipClient::device_wait_ms; the list then has the default entry only.
    void device_lists_bounded()
    {
        QSipClient* sip = facade->sip_client();
        auto* blocker = new QObject;
        blocker->moveToThread(sip->sip_thread());
        std::atomic<bool> held{false};
        QMetaObject::invokeMethod(blocker, [blocker, &held] {
            held = true;
            QThread::msleep(4000);
            held = false;
            blocker->deleteLater();
        });
        QTRY_VERIFY_WITH_TIMEOUT(held, wait_ms);
        QElapsedTimer waited;
        waited.start();
        const QList<db::sip::audio_device> inputs = sip->inputDevices();
        QVERIFY2(waited.elapsed() < QSipClient::device_wait_ms + 1000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs.first().id, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!held, wait_ms);
        QVERIFY(sip->inputDevices().size() >= 1);
    }

    // The program's end: the process-wide facade goes with its SIP process (which
    // runs the SIP library), within the stop's bounded wait, and the API client's SIP
    // target with it.
    void process_facade_released()
    {
        db::sip::client* made = db::sip::client::instance();
        QVERIFY(made);
        QVERIFY(!made->input_devices().isEmpty());
        QVERIFY(!made->sip_client());
        auto* child = dynamic_cast<db::sip::process_engine*>(made->sip_engine());
        QVERIFY(child);
        const qint64 pid = child->child_pid();
        QVERIFY(pid > 0);
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        QVERIFY(bool(api::current_sip_target().init));
        QElapsedTimer waited;
        waited.start();
        db::sip::client::release_instance();
        QVERIFY2(waited.elapsed() < db::sip::process_engine::stop_wait_ms + db::sip::process_engine::kill_wait_ms,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        QVERIFY(!api::current_sip_target().init);

        // A later main window in the same process (the start-up runs it again after a
        // sign-in) gets a facade of its own, the SIP target again.
        db::sip::client* again = db::sip::client::instance();
        QVERIFY(again);
        QVERIFY(bool(api::current_sip_target().init));
        db::sip::client::release_instance();
        QVERIFY(!api::current_sip_target().init);
    }

    // Last: nothing written so far holds the SIP password.
    void password_hidden()
    {
        QVERIFY(!siptest::any_contains(siptest::old_log_since(start_mark), secret));
        QVERIFY(!siptest::any_contains(messages->texts, secret));
        const auto records = logs::journal::instance()->records(start_mark + 1, std::numeric_limits<qint64>::max(),
                                                                logs::message_level::trace);
        QVERIFY(!records.isEmpty());
        for (const logs::record& r : records)
            QVERIFY(!r.lines.join('\n').contains(secret));
    }
};

VELUNAR_TEST(sip_client_test)
#include "test_sip_client.moc"
