// Incoming calls and the registration under real conditions, through the test
// server's SIP relay: a call over an open modal dialog, unknown callers with the real
// warning box one after another, oversized INVITEs from the network while the GUI
// thread's longest stretch is measured, and a registrar that restarts.
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "sip/QSipClient.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "support/dialog_scope.h"
#include "support/sip_door.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <time.h>

#include <algorithm>
#include <memory>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = testsupport::event_deadline_ms;

QPushButton* button(IncomingCallWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

// A click as the window system delivers it: through the window, where a modal
// dialog's blocking applies.
void system_click(QWidget* target)
{
    QWidget* top = target->window();
    QVERIFY(top->windowHandle());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(top, target->rect().center()));
}

// The GUI thread's longest busy stretch while it lives: a 5 ms timer reads the
// thread's CPU time at each tick; the most it grew between two ticks is the longest
// time the thread did not come back to its event loop. CPU time, so that a loaded
// machine's waits for a core do not count.
class stretch_meter
{
public:
    stretch_meter()
    {
        last = cpu_ms();
        wall.start();
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const double now = cpu_ms();
            longest = std::max(longest, now - last);
            last = now;
            longest_wall = std::max(longest_wall, wall.restart());
        });
        ticker.start();
    }
    double longest = 0;
    qint64 longest_wall = 0;

private:
    static double cpu_ms()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    }
    QTimer ticker;
    QElapsedTimer wall;
    double last = 0;
};

} // namespace

class sip_conditions_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT

    // door: door-3, camera 34
    std::vector<std::unique_ptr<testsupport::sip_door>> strangers;  // no camera

    QString client_uri() const { return QStringLiteral("sip:%1@127.0.0.1:%2").arg(client_login).arg(relay_port); }

    QString client_binding()
    {
        const QJsonObject report = server.get(QStringLiteral("/_control/sip")).json();
        return report.value("bindings").toObject().value(client_login).toString();
    }

    // One oversized INVITE from a caller without a camera: the client's socket drops
    // it before the SIP library parses it, so nothing answers and nothing opens;
    // `longest` is the GUI thread's longest stretch of CPU time meanwhile.
    void ring_oversized(int id_length, int padding, int attempt, double* longest)
    {
        QStringList shown;
        widgets::dialog_runners runners;
        runners.message = [&shown](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            shown.append(text);
            return QMessageBox::Ok;
        };
        const testsupport::dialog_scope answers(runners);

        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QByteArray caller = QByteArray(id_length, '7');
        const QByteArray local = "127.0.0.1:" + QByteArray::number(peer.localPort());
        const QByteArray sdp = "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        const QByteArray call_id = "oversized-" + QByteArray::number(id_length) + "-" + QByteArray::number(padding)
                                   + "-" + QByteArray::number(attempt);
        QByteArray invite = "INVITE " + client_uri().toLatin1() + " SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK" + call_id + ";rport\r\n"
                            "Max-Forwards: 70\r\n"
                            "From: <sip:" + caller + "@127.0.0.1>;tag=door1\r\n"
                            "To: <" + client_uri().toLatin1() + ">\r\n"
                            "Call-ID: " + call_id + "\r\n"
                            "CSeq: 1 INVITE\r\n"
                            "Contact: <sip:" + caller + "@" + local + ">\r\n";
        if (padding > 0)
            invite += "X-Padding: " + QByteArray(padding, 'p') + "\r\n";
        invite += "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp;
        if (padding > 0)
            QVERIFY2(invite.size() >= 60000, qPrintable(QString::number(invite.size())));

        QByteArray answer;
        {
            stretch_meter meter;
            QCOMPARE(peer.writeDatagram(invite, QHostAddress::LocalHost, quint16(relay_port)), qint64(invite.size()));
            // Only the gate's 513 comes back through the relay, not even 100 Trying.
            (void)QTest::qWaitFor(
                [&] {
                    while (peer.hasPendingDatagrams())
                        answer = peer.receiveDatagram().data();
                    return !answer.isEmpty();
                },
                2000);
            qInfo("GUI thread's longest stretch: %.1f ms of CPU time (%lld ms by the wall clock)", meter.longest,
                  meter.longest_wall);
            *longest = meter.longest;
        }
        QVERIFY2(answer.startsWith("SIP/2.0 513 Message Too Large\r\n"), answer.left(200).constData());
        QVERIFY(shown.isEmpty());
        QCOMPARE(facade->call_id(), -1);
        QVERIFY(facade->call_window() == nullptr);
    }

    static QMessageBox* shown_box()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        const QJsonArray cameras{
            QJsonObject{{"CameraID", 34}, {"Name", "Домофон"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 301}, {"SipLogin", "door-3"}}}}}};
        // The program's main window has laid out text long before a call comes, which
        // loads the fonts once: so has this one, so that a warning's first text
        // does not count that load as its own.
        auto* title = new QLabel(QStringLiteral("Камеры: Домофон"), &main_window);
        title->adjustSize();
        main_window.resize(1000, 800);
        main_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main_window));
        // Its boxes show: the tests answer them themselves.
        answer_boxes = false;
        siptest::pulse_start sound = siptest::pulse_start::started;
        const QString error = start(cameras, client_login, client_secret, wait_ms, &sound);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY2(error.isEmpty(), qPrintable(error));

        for (const QString& user : {QStringLiteral("nocam0"), QStringLiteral("zzzzz"), QStringLiteral("zz9")}) {
            strangers.push_back(make_door(user));
            QVERIFY(strangers.back());
        }
        QTRY_VERIFY_WITH_TIMEOUT(door->registered() && std::all_of(strangers.begin(), strangers.end(),
                                                                   [](const auto& d) { return d->registered(); }),
                                 wait_ms);
    }

    void init() { QVERIFY(server.sip_clear()); }

    void cleanup()
    {
        if (QMessageBox* box = shown_box())
            box->button(QMessageBox::Ok)->click();
        if (IncomingCallWidget* left = facade->call_window())
            left->close();
        QTRY_COMPARE_WITH_TIMEOUT(facade->call_id(), -1, wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(door->idle(), wait_ms);
        for (const auto& d : strangers)
            QTRY_VERIFY_WITH_TIMEOUT(d->idle(), wait_ms);
    }

    void cleanupTestCase()
    {
        strangers.clear();
        stop();
    }

    // A call while a modal dialog of the program is open: the call window takes the
    // mouse above it, answered and then rejected by clicks, and the keyboard's Escape
    // declines a ringing call.
    void call_over_modal_dialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("mouse: accept, then reject") << "mouse";
        QTest::newRow("keyboard: Escape") << "keyboard";
    }

    void call_over_modal_dialog()
    {
        QFETCH(QString, how);
        QDialog settings(&main_window);
        settings.setWindowTitle(QStringLiteral("Настройки"));
        settings.setWindowModality(Qt::ApplicationModal);
        settings.resize(600, 400);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        QCOMPARE(QApplication::activeModalWidget(), &settings);

        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window(), wait_ms);
        QPointer<IncomingCallWidget> window = facade->call_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("OutgoingRinging"), wait_ms);
        if (how == "mouse") {
            system_click(button(window, "accept_btn"));
            QTRY_VERIFY_WITH_TIMEOUT(door->reached("StreamsRunning"), wait_ms);
            system_click(button(window, "reject_btn"));
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(door->reached("End"), wait_ms);
            QCOMPARE(door->end_code(), 0);
        } else {
            window->activateWindow();
            // The press alone: the window is gone before a release could reach it.
            QTest::keyPress(window->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(door->reached("Released"), wait_ms);
            QCOMPARE(door->end_code(), 603);
        }
        // The dialog is as it was.
        QVERIFY(settings.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), &settings);
    }

    // Ten unknown callers one after another: each call is declined with 603 at once,
    // not held while the real warning box is open; the box blocks no window, holds the
    // last caller's text and stays open while the next calls come; a real door's call
    // 2 s after the last rings with the box still open.
    void unknown_callers_in_a_row()
    {
        for (int call = 0; call < 10; ++call) {
            testsupport::sip_door& from = *strangers.at(static_cast<size_t>(call) % strangers.size());
            QElapsedTimer placed;
            placed.start();
            QVERIFY(from.call(client_uri()));
            QTRY_VERIFY_WITH_TIMEOUT(from.reached("Released"), wait_ms);
            const qint64 declined_ms = placed.elapsed();
            QTRY_VERIFY_WITH_TIMEOUT(shown_box() != nullptr, wait_ms);
            QMessageBox* box = shown_box();
            qInfo("call %d: declined %d after %lld ms, box %s", call, from.end_code(), declined_ms,
                  box->isModal() ? "modal" : "not modal");
            QCOMPARE(box->windowTitle(), QStringLiteral("Ошибка"));
            QVERIFY2(box->text().endsWith(QStringLiteral(". Не удалось найти камеру абонента.")),
                     qPrintable(box->text()));
            QVERIFY(!box->isModal());
            QCOMPARE(box->windowModality(), Qt::NonModal);
            QCOMPARE(from.end_code(), 603);
            QCOMPARE(facade->call_id(), -1);
            QTRY_VERIFY_WITH_TIMEOUT(from.idle(), wait_ms);
        }
        QTest::qWait(2000);
        QVERIFY(shown_box() != nullptr);
        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() != nullptr, wait_ms);
        QVERIFY(shown_box() != nullptr);
    }

    // An INVITE that anyone can send to the client through its SIP server, with a
    // caller id of 10 000 characters or 60 000 bytes in all: refused with 513 before
    // the SIP library reads it, and the GUI thread never stays away from its event
    // loop for 50 ms meanwhile.
    //
    // The stretch is read as the thread's CPU time, so that waits for a core do not
    // count. On a virtual machine whose host stops it now and then, a stop that
    // comes while the thread runs counts all the same, tens of ms on a busy host.
    // Work of the client's own is there at every call; such a stop seldom is: a
    // stretch over the limit is measured again on a new call, up to three calls.
    void oversized_invite_data()
    {
        QTest::addColumn<int>("id_length");
        QTest::addColumn<int>("padding");
        QTest::newRow("caller id of 10 000 characters") << 10000 << 0;
        QTest::newRow("INVITE of 60 000 bytes") << 20 << 59600;
    }

    void oversized_invite()
    {
        QFETCH(int, id_length);
        QFETCH(int, padding);
        QStringList stretches;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            double longest = 0;
            ring_oversized(id_length, padding, attempt, &longest);
            if (QTest::currentTestFailed())
                return;
            stretches << QString::number(longest, 'f', 1);
            if (longest < 50)
                return;
        }
        QFAIL(qPrintable(QStringLiteral("the GUI thread's longest stretch of each call, in ms of CPU time: ")
                         + stretches.join(QStringLiteral(", "))));
    }
    // A registrar that goes down for 90 s and comes back without its bindings: while
    // it is down a refresh fails (no answer within the transaction's 32 s) and the
    // state says so; once it is back, the client registers again within 60 s and shows
    // "Подключено".
    void registrar_restarts()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!client_binding().isEmpty(), wait_ms);
        QCOMPARE(facade->state(), uint(db::sip::client::connected));
        constexpr int down_s = 90;
        QElapsedTimer down;
        down.start();
        QVERIFY(server.sip_restart(down_s));
        QTRY_VERIFY_WITH_TIMEOUT(client_binding().isEmpty(), wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::disconnected), down_s * 1000);
        qInfo("\"Ошибка\" shown %lld ms after the registrar went down", down.elapsed());
        // Back, and fresh.
        QTRY_VERIFY_WITH_TIMEOUT(down.elapsed() > down_s * 1000 && server.sip_clear(), 2 * down_s * 1000);
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(!client_binding().isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        qInfo("registered again %lld ms after the registrar came back", back.elapsed());
        QVERIFY(back.elapsed() < 60000);
        // And calls reach it again.
        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window(), wait_ms);
    }
};

VELUNAR_TEST(sip_conditions_test)
#include "test_sip_conditions.moc"
