// Incoming calls: doors (SIP cores of the test's own) call the client through the
// test server's SIP relay; the client finds the caller's camera on the main server
// and opens the incoming-call window, which rings under a private PulseAudio.
#include "common/camera/ident.h"
#include "core/utils/sound_player.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "intercom/IncomingCallWidget.h"
#include "sip/QSipClient.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "support/sip_door.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = 15000;

QPushButton* button(IncomingCallWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class incoming_call_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT

    // door: 4317, camera 31
    std::unique_ptr<testsupport::sip_door> stranger;   // 4099, no camera
    std::unique_ptr<testsupport::sip_door> dotted;     // "door.1", no camera
    std::unique_ptr<testsupport::sip_door> dashed;     // "door-3", camera 34
    QList<QWidget*> alerts;

    QString client_uri() const { return QStringLiteral("sip:%1@127.0.0.1:%2").arg(client_login).arg(relay_port); }

    // The window of a new call from the door, once it rings.
    IncomingCallWidget* ring_from(testsupport::sip_door& caller)
    {
        if (!caller.call(client_uri()))
            return nullptr;
        if (!QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms))
            return nullptr;
        return facade->call_window();
    }

    // Distinct calls the client declined with 603 since the relay's log was cleared.
    int declines()
    {
        QSet<QString> calls;
        for (const auto& d : server.sip_datagrams()) {
            if (d.status == 603)
                calls.insert(d.header("Call-ID"));
        }
        return calls.size();
    }

private slots:
    void initTestCase()
    {
        const QJsonArray cameras{
            QJsonObject{{"CameraID", 31}, {"Name", "Подъезд 1"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 64}, {"SipLogin", "4317"}}}}},
            QJsonObject{{"CameraID", 33}, {"Name", "Двор"}, {"Devices", QJsonArray{QJsonObject{{"ID", 65}}}}},
            QJsonObject{{"CameraID", 34}, {"Name", "Домофон"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 301}, {"SipLogin", "door-3"}}}}}};
        main_window.move(100, 50);
        main_window.resize(1000, 800);
        door_login = QStringLiteral("4317");
        alert = [this](QWidget* w) { alerts.append(w); };
        siptest::pulse_start sound = siptest::pulse_start::started;
        const QString error = start(cameras, client_login, client_secret, wait_ms, &sound);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY2(error.isEmpty(), qPrintable(error));

        stranger = make_door("4099");
        dotted = make_door("door.1");
        dashed = make_door("door-3");
        QVERIFY(stranger && dotted && dashed);
        QTRY_VERIFY_WITH_TIMEOUT(stranger->registered() && dotted->registered() && dashed->registered(), wait_ms);

        facade->set_notice([this](const QString& title, const QString& text) { boxes.append(title + " | " + text); });
    }

    void init()
    {
        alerts.clear();
        boxes.clear();
        facade->set_main_window(&main_window);
        QVERIFY(server.sip_clear());
        QVERIFY(server.clear_requests());
    }

    void cleanup()
    {
        // Every test leaves no call behind.
        if (IncomingCallWidget* left = facade->call_window())
            left->close();
        QTRY_COMPARE_WITH_TIMEOUT(facade->call_id(), -1, wait_ms);
        for (testsupport::sip_door* d : {door.get(), stranger.get(), dotted.get(), dashed.get()}) {
            if (d)
                QTRY_VERIFY_WITH_TIMEOUT(d->idle(), wait_ms);
        }
    }

    void cleanupTestCase()
    {
        stranger.reset();
        dotted.reset();
        dashed.reset();
        stop();
    }

    // The first call: its log line, one window centred on the main window over the
    // caller's camera, live, ringing, with the taskbar alert.
    void window_of_a_call()
    {
        const qint64 mark = testsupport::journal_mark();
        IncomingCallWidget* window = ring_from(*door);
        QVERIFY(window);
        QVERIFY(siptest::old_log_since(mark).contains("sip incoming call id: 0 form caller: 4317"));
        QCOMPARE(facade->call_id(), 0);
        QCOMPARE(window->windowTitle(), QStringLiteral("Входящий звонок"));
        QCOMPARE(window->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
        QCOMPARE(window->findChild<QLabel*>("caller_label")->text(), QStringLiteral("Подъезд 1"));
        QCOMPARE(window->size(), QSize(700, 520));
        QCOMPARE(window->pos(), QPoint(250, 190));
        QVERIFY(window->isVisible());
        QCOMPARE(window->grid_view()->grid_cameras(), common::camera::ident_list{common::camera::ident(QString(), 31)});
        QVERIFY(!window->grid_view()->timeline_should_show());
        int players = 0;
        window->grid_view()->for_each_cell(false, [&players](VGridWidget* cell) {
            if (auto* player = qobject_cast<VGridPlayer*>(cell)) {
                ++players;
                QVERIFY(!player->bar_visible());
            }
        });
        QCOMPARE(players, 1);
        QVERIFY(window->ringing());
        QTRY_VERIFY_WITH_TIMEOUT(utils::sound_player::instance()->ring_sounding(), wait_ms);
        QCOMPARE(alerts, QList<QWidget*>{&main_window});
        QCOMPARE(button(window, "reject_btn")->toolTip(), QStringLiteral("Сбросить вызов"));
        QCOMPARE(button(window, "open_btn")->toolTip(), QStringLiteral("Открыть"));
        QCOMPARE(button(window, "accept_btn")->toolTip(), QStringLiteral("Принять вызов"));
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("OutgoingRinging"), wait_ms);
    }

    // The sound player says the sound is lost while the door rings: "Звук недоступен"
    // under the caller's name until a sound plays again; the call's own lost sound
    // keeps it shown.
    void ring_without_sound_is_told()
    {
        QPointer<IncomingCallWidget> window = ring_from(*door);
        QVERIFY(window);
        auto* label = window->findChild<QLabel*>("sound_label");
        QVERIFY(label->isHidden());
        utils::sound_player* player = utils::sound_player::instance();
        emit player->sound_lost(QStringLiteral("Unable to play the ring"));
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Звук недоступен"));
        emit player->sound_back();
        QVERIFY(label->isHidden());
        window->set_sound_missing(true);
        emit player->sound_lost(QStringLiteral("Unable to play the ring"));
        emit player->sound_back();
        QVERIFY(!label->isHidden());
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
    }

    // The door is opened as often as asked; accepting connects the door, hides the
    // accept button and the name and stops the ring; reject then hangs up.
    void open_accept_reject()
    {
        QPointer<IncomingCallWidget> window = ring_from(*door);
        QVERIFY(window);
        QTest::mouseClick(button(window, "open_btn"), Qt::LeftButton);
        QTest::mouseClick(button(window, "open_btn"), Qt::LeftButton);
        int opened = 0;
        for (const auto& r : server.requests()) {
            if (r.path.compare("/api/callControlledDevice", Qt::CaseInsensitive) != 0)
                continue;
            ++opened;
            QCOMPARE(r.value("ControlledDeviceID"), QStringLiteral("64"));
            QCOMPARE(r.value("CameraID"), QStringLiteral("31"));
        }
        QCOMPARE(opened, 2);
        QVERIFY(window->ringing());

        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("StreamsRunning"), wait_ms);
        QVERIFY(button(window, "accept_btn")->isHidden());
        QVERIFY(window->findChild<QLabel*>("caller_label")->isHidden());
        QVERIFY(!window->ringing());
        QVERIFY(!utils::sound_player::instance()->is_ringing());
        QVERIFY(!button(window, "reject_btn")->isHidden());
        QVERIFY(!button(window, "open_btn")->isHidden());
        QCOMPARE(facade->call_window(), window.data());

        QTest::mouseClick(button(window, "reject_btn"), Qt::LeftButton);
        QCOMPARE(facade->call_id(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("End"), wait_ms);
    }

    // How a ringing call ends: the window goes and the ring stops; the operator's
    // ends decline the door once.
    void end_of_ringing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("declined");
        QTest::newRow("reject button") << "reject" << 1;
        QTest::newRow("system close") << "close" << 1;
        QTest::newRow("door hangs up") << "hang up" << 0;
    }

    void end_of_ringing()
    {
        QFETCH(QString, how);
        QFETCH(int, declined);
        QPointer<IncomingCallWidget> window = ring_from(*door);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("OutgoingRinging"), wait_ms);
        QVERIFY(utils::sound_player::instance()->is_ringing());
        if (how == "reject") {
            QTest::mouseClick(button(window, "reject_btn"), Qt::LeftButton);
            QVERIFY(!window->ringing());
        } else if (how == "close") {
            window->close();
            QVERIFY(!window->ringing());
        } else {
            door->hang_up();
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        QVERIFY(!utils::sound_player::instance()->is_ringing());
        QCOMPARE(facade->call_id(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("Released"), wait_ms);
        QCOMPARE(door->end_code(), declined ? 603 : 0);
        QCOMPARE(declines(), declined);
    }

    // Two doors at once: the second hears 486 Busy Here within a second, logged with
    // its camera; the first call and its window stay; after the first ends, the next
    // call opens a new window.
    void two_doors_at_once()
    {
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(dashed->call(client_uri()));
        QTest::qWait(300);
        QElapsedTimer second_call;
        second_call.start();
        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(door->end_code() != 0, wait_ms);
        const qint64 busy_ms = second_call.elapsed();
        qInfo("the second door's final answer after %lld ms", busy_ms);
        QCOMPARE(door->end_code(), 486);
        QVERIFY2(busy_ms < 1000, qPrintable(QString::number(busy_ms)));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window(), wait_ms);
        QPointer<IncomingCallWidget> window = facade->call_window();
        const int first = facade->call_id();
        QCOMPARE(window->findChild<QLabel*>("caller_label")->text(), QStringLiteral("Домофон"));
        QVERIFY(siptest::old_log_since(mark).contains(
            QStringLiteral("sip call id: %1 from caller: 4317 (camera 31) answered 486 Busy Here: call %2 is handled")
                .arg(first + 1)
                .arg(first)));
        QTRY_VERIFY_WITH_TIMEOUT(door->idle(), wait_ms);
        QCOMPARE(facade->call_id(), first);
        QCOMPARE(facade->call_window(), window.data());
        QVERIFY(window->isVisible());
        QVERIFY(boxes.isEmpty());

        QTest::mouseClick(button(window, "reject_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(dashed->reached("Released"), wait_ms);
        QPointer<IncomingCallWidget> next = ring_from(*door);
        QVERIFY(next);
        QVERIFY(facade->call_id() > first);
    }

    // A caller without a camera gets one warning and a decline; the next call opens
    // its window.
    void unknown_caller_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::newRow("no camera") << "4099";
        QTest::newRow("dotted login, no camera") << "door.1";
    }

    void unknown_caller()
    {
        QFETCH(QString, caller);
        testsupport::sip_door& from = caller == "4099" ? *stranger : *dotted;
        const QString id = caller;
        QVERIFY(from.call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(from.reached("Released"), wait_ms);
        QCOMPARE(from.end_code(), 603);
        QCOMPARE(boxes, QStringList{"Ошибка | Входящий звонок от " + id + ". Не удалось найти камеру абонента."});
        QCOMPARE(facade->call_id(), -1);
        QVERIFY(!facade->call_window());
        QVERIFY(ring_from(*door));
    }

    // A caller id of 10 KB: the warning shows it elided to a sensible width, the
    // journal line keeps it whole; the call is declined before the warning shows, so
    // a call that comes while it is open rings.
    void long_caller_id_elided()
    {
        QSipClient* sip = facade->sip_client();
        const QString long_id = QString(5000, QLatin1Char('7')) + QStringLiteral("door") + QString(5000, QLatin1Char('9'));
        const qint64 mark = testsupport::journal_mark();
        QStringList shown;
        int active_when_told = -2;
        facade->set_notice([&](const QString&, const QString& text) {
            shown.append(text);
            active_when_told = facade->call_id();
        });
        emit sip->incomingCall(900, long_id);
        facade->set_notice([this](const QString& title, const QString& text) { boxes.append(title + " | " + text); });
        QCOMPARE(shown.size(), 1);
        QCOMPARE(active_when_told, -1);
        const QString prefix = QStringLiteral("Входящий звонок от ");
        const QString suffix = QStringLiteral(". Не удалось найти камеру абонента.");
        QVERIFY(shown.at(0).startsWith(prefix) && shown.at(0).endsWith(suffix));
        const QString id = shown.at(0).mid(prefix.size(), shown.at(0).size() - prefix.size() - suffix.size());
        QVERIFY2(id.contains(QChar(0x2026)), qPrintable(id));
        QVERIFY(id.startsWith(QStringLiteral("777")) && id.endsWith(QStringLiteral("999")));
        QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(id) <= db::sip::client::shown_caller_width());
        const QStringList lines = siptest::old_log_since(mark);
        QVERIFY(lines.contains(QStringLiteral("sip incoming call id: 900 form caller: ") + long_id));
        QVERIFY(lines.contains(QStringLiteral("sip call id: 900 from caller: ") + long_id
                               + QStringLiteral(" declined with 603: no camera has that caller")));
        // The long id shows as the whole of it would, elided by the font.
        QCOMPARE(id, QFontMetrics(QApplication::font())
                         .elidedText(long_id, Qt::ElideMiddle, db::sip::client::shown_caller_width()));
        // A short id is shown whole.
        QCOMPARE(db::sip::client::shown_caller(QStringLiteral("door-3")), QStringLiteral("door-3"));
        // The next door rings.
        QVERIFY(ring_from(*door));
    }

    // A login with a dash is the caller's id as it is: its camera's window opens.
    void dashed_login_finds_its_camera()
    {
        const qint64 mark = testsupport::journal_mark();
        IncomingCallWidget* window = ring_from(*dashed);
        QVERIFY(window);
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark), "form caller: door-3"));
        QCOMPARE(window->findChild<QLabel*>("caller_label")->text(), QStringLiteral("Домофон"));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(declines(), 0);
    }

    // Unanswered, the call rings on until someone acts: after more than a minute the
    // window is still open and the door still hears it ring. (The library's timer
    // takes no outside clock: this waits in real time.)
    void still_rings_after_a_minute()
    {
        QPointer<IncomingCallWidget> window = ring_from(*door);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("OutgoingRinging"), wait_ms);
        QTest::qWait(65000);
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
        QVERIFY2(!door->reached("End") && !door->reached("Released"), qPrintable(door->states().join(' ')));
        for (const auto& d : server.sip_datagrams())
            QVERIFY2(d.status < 400, qPrintable(d.start_line()));
        QVERIFY(window->ringing());
        QVERIFY(utils::sound_player::instance()->ring_sounding());
    }

    // Without a main window: no alert; the window opens all the same.
    void without_main_window()
    {
        facade->set_main_window(nullptr);
        IncomingCallWidget* window = ring_from(*door);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(alerts.isEmpty());
    }

    void dragging()
    {
        IncomingCallWidget* window = ring_from(*door);
        QVERIFY(window);
        const QPoint before = window->pos();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), window->mapToGlobal(QPoint(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), window->mapToGlobal(QPoint(30, 25)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 25), window->mapToGlobal(QPoint(30, 25)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &release);
        QCOMPARE(window->pos(), before + QPoint(20, 15));
    }
};

VELUNAR_TEST(incoming_call_test)
#include "test_incoming_call.moc"
