#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/PtzButton.h"
#include "grid/VPTZPanel.h"
#include "grid/VPlayerButtons.h"
#include "grid/VZoomPanel.h"
#include "grid/ZoomButton.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The shared fixtures, with PTZ information of two more cameras: camera 1 with a
// "mousedown" text that holds more than the action and one without any action,
// camera 4 without moves and with a single zoom action (no optical zoom).
bool write_fixtures(const testsupport::temp_dir& dir)
{
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll()))
            return false;
    }
    QFile ptz_file(dir.file(QStringLiteral("ptz.json")));
    QFile cameras_file(dir.file(QStringLiteral("cameras.json")));
    if (!ptz_file.open(QIODevice::ReadOnly) || !cameras_file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject ptz = QJsonDocument::fromJson(ptz_file.readAll()).object();
    const QJsonObject stop{{"mousedown", "Action=Stop"}, {"mouseup", "Action=Stop"}};
    ptz.insert(QStringLiteral("1"),
               QJsonObject{{"ptz", QJsonObject{{"up", QJsonObject{{"mousedown", "Preset=1&Action=MoveUp&Speed=5"},
                                                                 {"mouseup", "Action=Stop"}}},
                                               {"down", QJsonObject{{"mousedown", "Preset=1&Speed=5"},
                                                                   {"mouseup", "Action=Stop"}}}}}});
    ptz.insert(QStringLiteral("4"),
               QJsonObject{{"ptz", QJsonValue::Null},
                           {"zoom", QJsonObject{{"zoomIn", QJsonObject{{"mousedown", "Action=ZoomIn"},
                                                                       {"mouseup", "Action=Stop"}}}}}});
    QJsonArray cameras = QJsonDocument::fromJson(cameras_file.readAll()).array();
    for (int i = 0; i < cameras.size(); ++i) {
        QJsonObject camera = cameras.at(i).toObject();
        const int id = camera.value(QStringLiteral("CameraID")).toInt();
        if (id == 1 || id == 4)
            camera.insert(QStringLiteral("PTZ"), 1);
        cameras[i] = camera;
    }
    return dir.write(QStringLiteral("ptz.json"), QJsonDocument(ptz).toJson()) &&
           dir.write(QStringLiteral("cameras.json"), QJsonDocument(cameras).toJson());
}

template <typename T>
T* child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

QPushButton* pad_button(PtzButton& button, const char* name)
{
    return child<QPushButton>(button.ensure_panel(), name);
}

// Moves the clock a send interval at a time and lets each request sent meanwhile be
// answered before the next step: the server sees them in the order they left.
void advance_answered(utils::manual_clock& clock, qint64 ms)
{
    api::client* api = db::servers::instance()->find(QString())->api();
    while (ms > 0) {
        const qint64 step = qMin<qint64>(ms, PtzButton::send_interval_ms);
        clock.advance(step);
        ms -= step;
        QElapsedTimer waited;
        waited.start();
        while (api->async_in_flight() > 0 && waited.elapsed() < testsupport::event_deadline_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

// The PTZ button against the test server: the queue, its send step and the
// centring request, the pad's groups and the popup.
class ptz_button_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir fixtures;
    testsupport::test_server server;
    QJsonObject info_2, info_1, info_4;

    static common::camera::ident camera(uint id) { return common::camera::ident(QString(), id); }

    QJsonObject fetch_info(int camera_id)
    {
        db::server* main_server = db::servers::instance()->find(QString());
        return main_server->api()
            ->api_request(QStringLiteral("/api/getPTZ"), {{QStringLiteral("CameraID"), QString::number(camera_id)}})
            .object();
    }

    static api::client* main_api() { return db::servers::instance()->find(QString())->api(); }

    // The PTZ requests the server has seen, once every request sent has its answer.
    QList<testsupport::logged_request> ptz_requests()
    {
        QElapsedTimer waited;
        waited.start();
        while (main_api()->async_in_flight() > 0 && waited.elapsed() < testsupport::event_deadline_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return seen_ptz_requests();
    }

    // The PTZ requests the server has seen so far.
    QList<testsupport::logged_request> seen_ptz_requests()
    {
        QList<testsupport::logged_request> result;
        for (const testsupport::logged_request& request : server.requests())
            if (request.path == QLatin1String("/api/PTZ"))
                result.append(request);
        return result;
    }

    static void press(QPushButton* button) { QTest::mousePress(button, Qt::LeftButton); }
    static void release(QPushButton* button) { QTest::mouseRelease(button, Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(write_fixtures(fixtures));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        info_2 = fetch_info(2);
        info_1 = fetch_info(1);
        info_4 = fetch_info(4);
        QVERIFY(info_2.contains(QStringLiteral("ptz")));
        QVERIFY(info_1.contains(QStringLiteral("ptz")));
        QVERIFY(info_4.contains(QStringLiteral("zoom")));
    }

    void init() { QVERIFY(server.clear_requests()); }

    void cleanupTestCase()
    {
        if (db::server* main_server = db::servers::instance()->find(QString()))
            db::servers::instance()->remove(main_server->ident());
    }

    // Camera 2 has moves: the movement group stays, the tour group goes; a press of
    // up_btn leaves on the next tick, its quick release only 500 ms after the press.
    void a_press_and_a_short_release_leave_on_ticks()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        QVERIFY(!button.panel());
        button.set_container(nullptr, {});
        QVERIFY(!button.panel());
        button.ensure_panel();
        QVERIFY(child<QWidget>(button.ensure_panel(), "tour_group")->isVisibleTo(button.ensure_panel()));
        button.set_ptz_info(info_2, camera(2));
        QVERIFY(child<QWidget>(button.ensure_panel(), "move_group")->isVisibleTo(button.ensure_panel()));
        QVERIFY(!child<QWidget>(button.ensure_panel(), "tour_group")->isVisibleTo(button.ensure_panel()));
        QVERIFY(button.optical_zoom());

        press(pad_button(button, "up_btn"));
        QVERIFY(ptz_requests().isEmpty());
        advance_answered(clock, PtzButton::send_interval_ms);
        QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp"));
        QCOMPARE(sent.at(0).value("CameraID"), QStringLiteral("2"));
        QVERIFY(!sent.at(0).has("Params"));

        advance_answered(clock, 50);
        release(pad_button(button, "up_btn"));
        for (int elapsed = 100; elapsed < VPTZPanel::min_hold_ms - 1; elapsed += 50) {
            advance_answered(clock, qMin(50, VPTZPanel::min_hold_ms - 1 - elapsed));
            QCOMPARE(ptz_requests().size(), 1);
        }
        advance_answered(clock, 1 + PtzButton::send_interval_ms);
        sent = ptz_requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("Stop"));
        QCOMPARE(sent.at(1).value("CameraID"), QStringLiteral("2"));
    }

    // A camera change while a press waits and before its release: both still go to
    // the camera they were made for, so that camera stops again.
    void commands_keep_the_camera_they_were_made_for()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        press(pad_button(button, "up_btn"));
        button.set_ptz_info(info_1, camera(1));
        advance_answered(clock, 100);
        release(pad_button(button, "up_btn"));
        advance_answered(clock, VPTZPanel::min_hold_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp"));
        QCOMPARE(sent.at(0).value("CameraID"), QStringLiteral("2"));
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("Stop"));
        QCOMPARE(sent.at(1).value("CameraID"), QStringLiteral("2"));

        // Commands made after the change go to the new camera.
        button.on_m_panel_moving(true, VPTZPanel::up);
        advance_answered(clock, PtzButton::send_interval_ms);
        QCOMPARE(ptz_requests().size(), 3);
        QCOMPARE(ptz_requests().at(2).value("CameraID"), QStringLiteral("1"));
    }

    // Entries queued at once are logged with the queue's length and leave one per
    // tick, oldest first.
    void a_burst_drains_one_entry_per_tick()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        QTest::ignoreMessage(QtDebugMsg, "in: commands size=1");
        QTest::ignoreMessage(QtDebugMsg, "in: commands size=2");
        QTest::ignoreMessage(QtDebugMsg, "defer: 2");
        QTest::ignoreMessage(QtDebugMsg, "in: commands size=3");
        QTest::ignoreMessage(QtDebugMsg, "defer: 3");
        button.on_m_panel_moving(true, VPTZPanel::up);
        button.on_m_panel_moving(true, VPTZPanel::left);
        button.on_m_panel_moving(true, VPTZPanel::down);
        QCOMPARE(button.queued(), 3);
        const QStringList expected{"MoveUp", "MoveLeft", "MoveDown"};
        for (int tick = 1; tick <= 3; ++tick) {
            advance_answered(clock, PtzButton::send_interval_ms);
            const QList<testsupport::logged_request> sent = ptz_requests();
            QCOMPARE(sent.size(), tick);
            QCOMPARE(sent.last().value("Action"), expected.at(tick - 1));
        }
        QCOMPARE(button.queued(), 0);
    }

    // The action is everything after the first "Action=", the rest of the text
    // included; a text without it sends nothing, and so does a direction value
    // outside the four.
    void the_action_is_read_from_the_phase_text()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_1, camera(1));
        button.on_m_panel_moving(true, VPTZPanel::down);
        button.on_m_panel_moving(true, static_cast<VPTZPanel::direction>(7));
        button.on_m_panel_moving(true, VPTZPanel::right);
        button.on_m_panel_moving(true, VPTZPanel::up);
        advance_answered(clock, 4 * PtzButton::send_interval_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp&Speed=5"));
        QCOMPARE(sent.at(0).value("CameraID"), QStringLiteral("1"));
    }

    // Without moves the movement group hides; without both zoom actions the zoom
    // buttons ask the cell for digital zoom on press only.
    void without_optical_zoom_a_press_asks_for_digital_zoom()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_4, camera(4));
        QVERIFY(!child<QWidget>(button.ensure_panel(), "move_group")->isVisibleTo(button.ensure_panel()));
        QVERIFY(!button.optical_zoom());
        QSignalSpy digital(&button, &PtzButton::digital_zoom);
        press(pad_button(button, "zoom_in_btn"));
        QCOMPARE(digital.size(), 1);
        QCOMPARE(digital.at(0).at(0).toBool(), true);
        advance_answered(clock, VPTZPanel::min_hold_ms);
        release(pad_button(button, "zoom_in_btn"));
        advance_answered(clock, VPTZPanel::min_hold_ms);
        QCOMPARE(digital.size(), 1);
        button.zoom_out(true);
        QCOMPARE(digital.size(), 2);
        QCOMPARE(digital.at(1).at(0).toBool(), false);
        QCOMPARE(ptz_requests().size(), 0);

        // With both zoom actions a press and its release are queued and sent.
        button.set_ptz_info(info_2, camera(2));
        button.zoom_in(true);
        button.zoom_in(false);
        advance_answered(clock, 2 * PtzButton::send_interval_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("ZoomIn"));
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("Stop"));
        QCOMPARE(digital.size(), 2);
    }

    // Centring leaves at once, ahead of waiting entries, with the area as indented
    // JSON whose members Qt orders by name.
    void centring_leaves_at_once_ahead_of_the_queue()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        button.on_m_panel_moving(true, VPTZPanel::up);
        button.on_m_panel_moving(false, VPTZPanel::up);
        button.centerAction(960, 540, 0, 0, 1920, 1080);
        QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("Center"));
        QCOMPARE(sent.at(0).value("CameraID"), QStringLiteral("2"));
        QCOMPARE(sent.at(0).value("Params"), QStringLiteral("{\n"
                                                            "    \"h\": 0,\n"
                                                            "    \"ih\": 1080,\n"
                                                            "    \"iw\": 1920,\n"
                                                            "    \"w\": 0,\n"
                                                            "    \"x\": 960,\n"
                                                            "    \"y\": 540\n"
                                                            "}\n"));
        advance_answered(clock, 2 * PtzButton::send_interval_ms);
        sent = ptz_requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("MoveUp"));
        QCOMPARE(sent.at(2).value("Action"), QStringLiteral("Stop"));
    }

    // A camera whose server is not registered gets nothing, and so does a button
    // without information.
    void nothing_leaves_without_a_server_or_information()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.on_m_panel_moving(true, VPTZPanel::up);
        advance_answered(clock, PtzButton::send_interval_ms);
        button.set_ptz_info(info_2, common::camera::ident(QStringLiteral("{00000000-0000-0000-0000-00000000abcd}"), 2));
        button.on_m_panel_moving(true, VPTZPanel::up);
        advance_answered(clock, PtzButton::send_interval_ms);
        button.centerAction(1, 2, 3, 4, 5, 6);
        QCOMPARE(ptz_requests().size(), 0);
    }

    // A button with nothing to send keeps no timer running; queued commands leave
    // one a tick, the first a tick after it was queued, and then the timer stops.
    void an_idle_button_keeps_no_timer()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        QCOMPARE(clock.pending(), 0);
        button.zoom_in(true);
        button.zoom_in(false);
        QCOMPARE(clock.pending(), 1);
        QCOMPARE(clock.next_due_in(), qint64(PtzButton::send_interval_ms));
        advance_answered(clock, PtzButton::send_interval_ms);
        QCOMPARE(button.queued(), 1);
        QCOMPARE(clock.pending(), 1);
        advance_answered(clock, PtzButton::send_interval_ms);
        QCOMPARE(button.queued(), 0);
        QCOMPARE(ptz_requests().size(), 2);
        QCOMPARE(clock.pending(), 0);
        // Idle again: the next command leaves a full tick after it is queued.
        advance_answered(clock, 10 * PtzButton::send_interval_ms);
        button.zoom_out(true);
        QCOMPARE(clock.next_due_in(), qint64(PtzButton::send_interval_ms));
        advance_answered(clock, PtzButton::send_interval_ms);
        QCOMPARE(ptz_requests().size(), 3);
        QCOMPARE(clock.pending(), 0);
    }

    // Empty information keeps the pad's groups and the zoom kind, and every later
    // command is dropped.
    void empty_information_drops_commands()
    {
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        button.set_ptz_info(QJsonObject(), camera(2));
        QVERIFY(button.optical_zoom());
        QVERIFY(!button.panel());
        QCOMPARE(button.ensure_panel()->features(), QList<int>{0});
        button.on_m_panel_moving(true, VPTZPanel::up);
        button.zoom_in(true);
        advance_answered(clock, 2 * PtzButton::send_interval_ms);
        QCOMPARE(button.queued(), 0);
        QCOMPARE(ptz_requests().size(), 0);
    }

    // In popup mode the pad stands centred above the button, 10 px higher; hiding
    // the popup unchecks the button.
    void the_popup_stands_centred_above_the_button()
    {
        PtzButton button;
        button.setCheckable(true);
        button.setGeometry(500, 700, 40, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.mapToGlobal(QPoint(0, 0)), QPoint(500, 700));
        button.click();
        QVERIFY(button.popup());
        QVERIFY(button.popup()->isVisible());
        QCOMPARE(button.popup()->size(), QSize(VPTZPanel::panel_side, VPTZPanel::panel_side));
        QCOMPARE(button.popup()->pos(), QPoint(428, 506));
        button.popup()->hide();
        QVERIFY(!button.isChecked());

        // The pad's close button hides the popup, which unchecks the button.
        button.click();
        QVERIFY(button.popup()->isVisible());
        pad_button(button, "close_btn")->click();
        QVERIFY(!button.popup()->isVisible());
        QVERIFY(!button.isChecked());
    }

    // In embedded mode the placer hears each change before and after it.
    void the_placer_hears_before_and_after()
    {
        PtzButton button;
        button.setCheckable(true);
        QWidget container;
        QList<QPair<bool, bool>> calls;
        button.set_container(&container, [&calls](QWidget*, bool shown, bool before) { calls.append({shown, before}); });
        QVERIFY(!button.ensure_panel()->isVisibleTo(button.ensure_panel()->parentWidget()));
        button.click();
        button.click();
        button.click();
        pad_button(button, "close_btn")->click();
        const QList<QPair<bool, bool>> expected{{true, true},  {true, false},  {false, true}, {false, false},
                                                {true, true},  {true, false},  {false, true}, {false, false}};
        QCOMPARE(calls, expected);
        QVERIFY(!button.isChecked());
    }

    // A cell closed while a held "/api/PTZ" reply waits: the reply finds nothing of
    // the gone button when it comes.
    void closing_while_a_reply_is_held_ends_cleanly()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/PTZ")).delay(300).count(1)));
        utils::manual_clock clock;
        auto* bar = new VPlayerButtons(nullptr, &clock);
        QPointer<PtzButton> button = bar->ptz_button();
        button->set_ptz_info(info_2, camera(2));
        button->on_m_panel_moving(true, VPTZPanel::up);
        button->on_m_panel_moving(false, VPTZPanel::up);
        clock.advance(PtzButton::send_interval_ms);
        QVERIFY(main_api()->async_in_flight() > 0);
        delete bar;
        QVERIFY(button.isNull());
        clock.advance(10 * PtzButton::send_interval_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp"));
    }

    // A slow reply holds nothing back: the release's Stop leaves at its tick while
    // the move's reply is still awaited.
    void a_stop_leaves_at_its_tick_behind_a_slow_reply()
    {
        QVERIFY(server.add_rule(
            testsupport::rule(QStringLiteral("/api/PTZ")).form(QStringLiteral("Action"), QStringLiteral("MoveUp")).delay(3000).count(1)));
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        button.on_m_panel_moving(true, VPTZPanel::up);
        button.on_m_panel_moving(false, VPTZPanel::up);
        clock.advance(PtzButton::send_interval_ms);
        // Each send opens its own connection: the move is in before the Stop leaves, so
        // that the server sees them in the order they were sent.
        QTRY_COMPARE_WITH_TIMEOUT(seen_ptz_requests().size(), 1, testsupport::event_deadline_ms);
        clock.advance(PtzButton::send_interval_ms);
        QCOMPARE(button.queued(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(seen_ptz_requests().size(), 2, testsupport::event_deadline_ms);
        // The Stop is answered; the move's reply is still held.
        QTRY_COMPARE_WITH_TIMEOUT(main_api()->async_in_flight(), 1, testsupport::event_deadline_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp"));
        QCOMPARE(sent.at(1).value("Action"), QStringLiteral("Stop"));
    }

    // A connection reset before the reply: the command is not sent again.
    void a_reset_reply_sends_nothing_twice()
    {
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/PTZ")).reset().count(1)));
        utils::manual_clock clock;
        PtzButton button(nullptr, &clock);
        button.set_ptz_info(info_2, camera(2));
        button.on_m_panel_moving(true, VPTZPanel::up);
        clock.advance(PtzButton::send_interval_ms);
        const QList<testsupport::logged_request> sent = ptz_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value("Action"), QStringLiteral("MoveUp"));
    }
};

// The zoom button and its pad.
class zoom_button_test : public QObject
{
    Q_OBJECT

private slots:
    void the_factor_is_shown_with_one_decimal_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5") << 2.5 << "x2.5";
        QTest::newRow("1.04") << 1.04 << "x1.0";
        QTest::newRow("3") << 3.0 << "x3.0";
    }

    void the_factor_is_shown_with_one_decimal()
    {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        ZoomButton button;
        QVERIFY(button.text().isEmpty());
        button.zoomChanged(zoom);
        QCOMPARE(button.text(), text);
    }

    // One signal per click, and the cell's wheel roads also while the pad is closed.
    void every_request_is_one_signal()
    {
        ZoomButton button;
        QWidget container;
        button.set_container(&container, [](QWidget*, bool, bool) {});
        QSignalSpy zoomed(&button, &ZoomButton::zoomed);
        auto* in = child<QPushButton>(button.ensure_panel(), "zoom_in_btn");
        auto* out = child<QPushButton>(button.ensure_panel(), "zoom_out_btn");
        for (int i = 0; i < 10; ++i)
            in->click();
        QCOMPARE(zoomed.size(), 10);
        for (const QList<QVariant>& arguments : zoomed)
            QCOMPARE(arguments.at(0).toBool(), true);
        out->click();
        QCOMPARE(zoomed.last().at(0).toBool(), false);
        zoomed.clear();
        button.plusButtonClicked();
        button.minusButtonClicked();
        QCOMPARE(zoomed.size(), 2);
        QCOMPARE(zoomed.at(0).at(0).toBool(), true);
        QCOMPARE(zoomed.at(1).at(0).toBool(), false);
    }

    void the_popup_stands_centred_above_the_button()
    {
        ZoomButton button;
        button.setCheckable(true);
        button.setGeometry(500, 700, 40, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.mapToGlobal(QPoint(0, 0)), QPoint(500, 700));
        button.click();
        QVERIFY(button.popup()->isVisible());
        const QSize size = button.popup()->size();
        QCOMPARE(button.popup()->pos(), QPoint(500 - (size.width() - 40) / 2, 700 - size.height() - 10));
        child<QPushButton>(button.ensure_panel(), "close_btn")->click();
        QVERIFY(!button.popup()->isVisible());
        QVERIFY(!button.isChecked());
    }
};

VELUNAR_TEST(ptz_button_test)
VELUNAR_TEST(zoom_button_test)
#include "test_ptz_zoom.moc"
