// The demo's door (tools/demo_door.py) calls the client through the test server's
// SIP relay over the demo data: the incoming-call window rings with camera 4
// "Домофон"; answered, the door hangs up after its seconds; interrupted while it
// rings, it cancels the call. Under a private PulseAudio, as the client's calls are.
#include "common/camera/ident.h"
#include "db/servers.h"
#include "grid/VGridView.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_test_helpers.h"
#include "support/private_pulse.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <csignal>
#include <memory>

namespace {

// The accounts tools/demo.sh gives the relay.
const QString client_login = QStringLiteral("sip-demo");
const QString client_secret = QStringLiteral("sip-secret-7");
const QString door_login = QStringLiteral("door-3");
const QString door_secret = QStringLiteral("door-3-secret");

int count_of(testsupport::test_server& server, const QString& method)
{
    return siptest::requests_of(server, method).size();
}

} // namespace

class demo_door_test : public QObject
{
    Q_OBJECT

    testsupport::private_pulse pulse;
    testsupport::temp_dir dir;
    testsupport::test_server server;
    std::unique_ptr<db::sip::client> facade;
    QWidget main_window;
    int port = 0;

    // The door, calling as the README says (its relay given, as tools/demo.sh's
    // data would give it).
    void start_door(QProcess& door, int seconds) { siptest::start_demo_door(door, port, seconds); }

    IncomingCallWidget* ringing()
    {
        if (!QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, testsupport::process_deadline_ms))
            return nullptr;
        return facade->call_window();
    }

private slots:
    void initTestCase()
    {
        const siptest::pulse_start sound = siptest::start_pulse(pulse, dir);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY(sound == siptest::pulse_start::started);
        QString error;
        QVERIFY2(siptest::start_main_server(server, QStringLiteral(VELUNAR_DEMO_DATA_DIR), client_login, client_secret,
                                            "demo", "demo", error),
                 qPrintable(error));
        port = server.sip_port();
        QVERIFY(server.sip_account(door_login, door_secret));

        facade = siptest::start_connected_client(server, dir, client_login, client_secret, main_window,
                                                 [](QWidget*) {}, testsupport::process_deadline_ms, error);
        QVERIFY2(facade, qPrintable(error));
    }

    void init() { QVERIFY(server.sip_clear()); }

    void cleanupTestCase()
    {
        facade.reset();
        db::servers::instance()->remove(QString());
    }

    // Answered, the door talks for its seconds and hangs up (BYE); the window goes.
    void answered_call_ends_after_its_seconds()
    {
        QProcess door;
        start_door(door, 1);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QCOMPARE(window->findChild<QLabel*>("caller_label")->text(), QStringLiteral("Домофон"));
        QCOMPARE(window->grid_view()->grid_cameras(), common::camera::ident_list{common::camera::ident(QString(), 4)});
        QTest::mouseClick(window->findChild<QPushButton*>("accept_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), testsupport::process_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(door.state(), QProcess::NotRunning, testsupport::process_deadline_ms);
        const QByteArray said = door.readAll();
        QVERIFY2(door.exitStatus() == QProcess::NormalExit && door.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("Answered") && said.contains("Hung up."), said.constData());
        QCOMPARE(count_of(server, "CANCEL"), 0);
        // The BYE goes between the peers, not through the relay: the client ended it.
        QCOMPARE(facade->call_id(), -1);
    }

    // Interrupted while it rings (Ctrl+C), the door cancels: the window goes and the
    // door ends with 0 after the 487 is acknowledged.
    void interrupted_call_is_cancelled()
    {
        QProcess door;
        start_door(door, 5);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QVERIFY(::kill(static_cast<pid_t>(door.processId()), SIGINT) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), testsupport::process_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(door.state(), QProcess::NotRunning, testsupport::process_deadline_ms);
        const QByteArray said = door.readAll();
        QVERIFY2(door.exitStatus() == QProcess::NormalExit && door.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("Cancelled."), said.constData());
        QCOMPARE(count_of(server, "CANCEL"), 1);
        bool terminated = false;
        for (const testsupport::sip_datagram& d : server.sip_datagrams())
            terminated = terminated || d.status == 487;
        QVERIFY(terminated);
        QVERIFY(count_of(server, "ACK") >= 1);
        // The door left the relay.
        const QJsonObject relay = server.get(QStringLiteral("/_control/sip")).json();
        QVERIFY(!relay.value(QStringLiteral("bindings")).toObject().contains(door_login));
    }
};

VELUNAR_TEST(demo_door_test)
#include "test_demo_door.moc"
