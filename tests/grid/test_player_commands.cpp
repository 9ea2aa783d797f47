// The player cell's button-bar commands: controlled devices, talk-back, the intercom's
// ticker text, the snapshot and the plain signals, against test-server cameras.
#include "../app/startup/modal_answers.h"
#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VPlayerButtons.h"
#include "grid/VVideoRenderer.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/dialog_scope.h"
#include "support/fake_capture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using startup_test::modal_answers;

namespace {

// A fake player thread that runs until it is told to stop.
class waiting_thread : public PlayerThread
{
public:
    explicit waiting_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override { gate.acquire(); }
    void stopRequested() override { gate.release(); }

private:
    QSemaphore gate;
};

// A player thread whose stream fails at once: its cell reconnects on the back-off.
class failing_thread : public PlayerThread
{
public:
    explicit failing_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
        , id(camera.id)
    {
    }

protected:
    void run() override { emit onError(id, QStringLiteral("Нет подключения")); }

private:
    uint id;
};

// A talk client that notes how the microphone button looked while it started.
class fake_talk : public db::talk::client
{
public:
    explicit fake_talk(VPlayerButtons* bar)
        : bar(bar)
    {
    }
    bool start(const common::camera::ident& camera) override
    {
        started << camera.id;
        last = camera;
        enabled_during = bar->mic_button()->isEnabled();
        tooltip_during = bar->mic_button()->toolTip();
        return result;
    }
    void stop() override { ++stops; }

    VPlayerButtons* bar;
    bool result = true;
    QList<uint> started;
    common::camera::ident last;
    int stops = 0;
    bool enabled_during = true;
    QString tooltip_during;
};

// Installs a talk client for one scope.
struct talk_scope {
    explicit talk_scope(db::talk::client* client) { db::talk::client::set_instance(client); }
    ~talk_scope() { db::talk::client::set_instance(nullptr); }
};

const int two_device_camera = 31;

} // namespace

class player_commands_test : public QObject
{
    Q_OBJECT

    QTemporaryDir fixtures;
    testsupport::test_server server;

    QList<testsupport::logged_request> requests_to(const QString& path)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                found << r;
        }
        return found;
    }

    std::shared_ptr<VGridPlayer::player_data_struct> camera_data(uint id, const QString& name = QStringLiteral("Вход"),
                                                                 const QString& server_name = QString())
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(server_name, id);
        data->name = name;
        if (db::server* main = db::servers::instance()->find(QString()))
            data->devices = main->camera(static_cast<int>(id)).value(QStringLiteral("Devices")).toArray();
        return data;
    }

    static void use_waiting_threads(VGridPlayer& cell)
    {
        cell.set_thread_factory(
            [](const VGridPlayer::player_data_struct& data, QLabel*) { return new waiting_thread(data.camera); });
    }

    static storage::entry_key key_of(uint id) { return storage::entry_key(QString(), storage::camera, id); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(fixtures.isValid());
        const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
        for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files))
            QVERIFY(QFile::copy(shared.filePath(name), fixtures.filePath(name)));
        QFile cameras_file(fixtures.filePath(QStringLiteral("cameras.json")));
        QVERIFY(cameras_file.open(QIODevice::ReadOnly));
        QJsonArray cameras = QJsonDocument::fromJson(cameras_file.readAll()).array();
        cameras_file.close();
        cameras.append(QJsonObject{
            {"CameraID", two_device_camera},
            {"Name", "Ворота"},
            {"Devices", QJsonArray{QJsonObject{{"ID", 3101}, {"Name", "Шлагбаум"}},
                                   QJsonObject{{"ID", 3102}, {"Name", "Калитка"}}}}});
        QVERIFY(QFile::remove(cameras_file.fileName()));
        QVERIFY(cameras_file.open(QIODevice::WriteOnly));
        cameras_file.write(QJsonDocument(cameras).toJson());
        cameras_file.close();

        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
    }

    void controlled_devices()
    {
        VGridPlayer cell;
        use_waiting_threads(cell);
        int menus = 0;
        QStringList offered;
        widgets::dialog_runners runners;
        runners.menu = [&](QMenu* menu, const QPoint&) -> QAction* {
            ++menus;
            offered.clear();
            for (QAction* action : menu->actions())
                offered << action->text();
            return menu->actions().value(1);
        };
        const testsupport::dialog_scope answered(runners);

        // One device: called at once, no menu.
        QVERIFY(cell.open(key_of(3), camera_data(3)));
        QVERIFY(server.clear_requests());
        emit cell.buttons()->devices();
        QCOMPARE(menus, 0);
        QList<testsupport::logged_request> calls = requests_to(QStringLiteral("/api/callControlledDevice"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).value(QStringLiteral("CameraID")), QStringLiteral("3"));
        QCOMPARE(calls.at(0).value(QStringLiteral("ControlledDeviceID")), QStringLiteral("301"));

        // Two: both names in order, the second chosen.
        QVERIFY(cell.open(key_of(two_device_camera), camera_data(two_device_camera)));
        QVERIFY(server.clear_requests());
        emit cell.buttons()->devices();
        QCOMPARE(menus, 1);
        QCOMPARE(offered, (QStringList{QStringLiteral("Шлагбаум"), QStringLiteral("Калитка")}));
        calls = requests_to(QStringLiteral("/api/callControlledDevice"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).value(QStringLiteral("CameraID")), QString::number(two_device_camera));
        QCOMPARE(calls.at(0).value(QStringLiteral("ControlledDeviceID")), QStringLiteral("3102"));

        // None: nothing.
        QVERIFY(cell.open(key_of(1), camera_data(1)));
        QVERIFY(server.clear_requests());
        emit cell.buttons()->devices();
        QCOMPARE(menus, 1);
        QVERIFY(requests_to(QStringLiteral("/api/callControlledDevice")).isEmpty());

        // A reply without a true "Result": the warning.
        QVERIFY(cell.open(key_of(3), camera_data(3)));
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/callControlledDevice"}, {"count", 1}, {"body", "{\"Result\": 1}"}}));
        modal_answers answers({QStringLiteral("ok")});
        emit cell.buttons()->devices();
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.at(0).title, QStringLiteral("Ошибка"));
        QCOMPARE(answers.seen.at(0).text, QStringLiteral("Команда не выполнена"));
    }

    void talk_back()
    {
        VGridPlayer cell;
        use_waiting_threads(cell);
        QVERIFY(cell.open(key_of(3), camera_data(3)));
        fake_talk talk(cell.buttons());
        talk_scope scope(&talk);
        QPushButton* mic = cell.buttons()->mic_button();

        cell.buttons()->set_checked(VPlayerButtons::btn_type::mic, true);
        emit cell.buttons()->mic(true);
        QCOMPARE(talk.started, QList<uint>{3});
        QVERIFY(!talk.enabled_during);
        QCOMPARE(talk.tooltip_during, QStringLiteral("Выполняется…"));
        QVERIFY(mic->isEnabled());
        QCOMPARE(mic->toolTip(), QStringLiteral("Передать звук на камеру"));
        QVERIFY(cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));

        cell.buttons()->set_checked(VPlayerButtons::btn_type::mic, false);
        const int stops = talk.stops;
        emit cell.buttons()->mic(false);
        QCOMPARE(talk.stops, stops + 1);

        // A start that fails: the box, and the button is left unchecked.
        talk.result = false;
        QSignalSpy clicks(cell.buttons(), &VPlayerButtons::mic);
        {
            modal_answers answers({QStringLiteral("ok")});
            cell.buttons()->set_checked(VPlayerButtons::btn_type::mic, true);
            emit cell.buttons()->mic(true);
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Ошибка"));
            QCOMPARE(answers.seen.at(0).text, QStringLiteral("Ошибка передачи звука."));
        }
        QVERIFY(!cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));
        QCOMPARE(clicks.size(), 1); // only the test's own
        QVERIFY(mic->isEnabled());

        // The microphone failing later: the button goes off with the same box; a
        // failure of another camera's talk-back leaves it alone.
        talk.result = true;
        cell.buttons()->set_checked(VPlayerButtons::btn_type::mic, true);
        emit cell.buttons()->mic(true);
        QVERIFY(cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));
        {
            modal_answers answers({QStringLiteral("ok")});
            common::camera::ident other = talk.last;
            other.id = 4;
            emit talk.failed(other);
            QCOMPARE(answers.seen.size(), 0);
            QVERIFY(cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));
            emit talk.failed(talk.last);
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Ошибка"));
            QCOMPARE(answers.seen.at(0).text, QStringLiteral("Ошибка передачи звука."));
        }
        QVERIFY(!cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));
        talk.result = false;

        // The program's own client cannot start yet: the same box.
        db::talk::client::set_instance(nullptr);
        {
            modal_answers answers({QStringLiteral("ok")});
            cell.buttons()->set_checked(VPlayerButtons::btn_type::mic, true);
            emit cell.buttons()->mic(true);
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).text, QStringLiteral("Ошибка передачи звука."));
        }
        QVERIFY(!cell.buttons()->is_checked(VPlayerButtons::btn_type::mic));
    }

    // The program's talk-back client behind a real press of a grid cell's button:
    // the server gives no proxy address. The press sends the open alone; the session
    // stays stored until the cell is set up for another camera, which sends the
    // close with the camera id only.
    void refused_talk_back_closes_at_the_next_set_up()
    {
        db::talk::client real;
        real.set_capture_factory([](const QAudioDeviceInfo&, const QAudioFormat& format, QObject* parent) {
            return new testsupport::fake_capture(format, parent);
        });
        talk_scope scope(&real);

        VGridView grid;
        grid.set_player_thread_factory(
            [](const common::camera::ident& camera, QLabel*) { return new waiting_thread(camera); });
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(2, 1);
        view.cells = {common::view::cell(common::camera::ident(QString(), 1)),
                      common::view::cell(common::camera::ident(QString(), 3))};
        view.count = 2;
        grid.open_view({}, view, QDateTime());
        grid.resize(1280, 480);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto* cell = qobject_cast<VGridPlayer*>(grid.widget_at_slot(1));
        QVERIFY(cell);
        // The user picks the cell, then its microphone button.
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
        QPushButton* mic = cell->buttons()->mic_button();
        QTRY_VERIFY_WITH_TIMEOUT(mic->isVisible(), testsupport::event_deadline_ms);

        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/cameraTalk")).count(1).body(R"({"ProxyURL": ""})")));
        QVERIFY(server.clear_requests());
        {
            modal_answers answers({QStringLiteral("ok")});
            QTest::mouseClick(mic, Qt::LeftButton, Qt::NoModifier, mic->rect().center());
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen.size(), 1, testsupport::event_deadline_ms);
            QCOMPARE(answers.seen.at(0).text, QStringLiteral("Ошибка передачи звука."));
        }
        QTest::qWait(200);
        QVERIFY(!mic->isChecked());
        QList<testsupport::logged_request> talks = requests_to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(talks.size(), 1);
        QVERIFY(talks.at(0).has(QStringLiteral("Format")));
        QCOMPARE(talks.at(0).value(QStringLiteral("ID")), QStringLiteral("3"));

        // The cell is set up for another camera.
        view.cells[1] = common::view::cell(common::camera::ident(QString(), 2));
        grid.open_view({}, view, QDateTime());
        talks = requests_to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(talks.size(), 2);
        QCOMPARE(talks.at(1).value(QStringLiteral("ID")), QStringLiteral("3"));
        QVERIFY(!talks.at(1).has(QStringLiteral("Format")));
        QVERIFY(!talks.at(1).has(QStringLiteral("Bitrate")));
        // Nothing is left to close.
        grid.open_view({}, view, QDateTime());
        QCOMPARE(requests_to(QStringLiteral("/api/cameraTalk")).size(), 2);
    }

    // Cells whose streams fail reconnect on their own, two of them at the same
    // moment: neither a refused talk-back nor a running one hears of it (no request,
    // the button as it was). Setting the cell up for another camera then closes the
    // session once and turns the button off.
    void talk_back_across_reconnections_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::newRow("refused") << QString();
        QTest::newRow("running") << QStringLiteral("/talk/3");
    }

    void talk_back_across_reconnections()
    {
        QFETCH(QString, proxy);
        db::talk::client real;
        real.set_capture_factory([](const QAudioDeviceInfo&, const QAudioFormat& format, QObject* parent) {
            return new testsupport::fake_capture(format, parent);
        });
        talk_scope scope(&real);
        utils::manual_clock clock;
        QWidget window;
        window.resize(1280, 360);
        auto* talking = new VGridPlayer(&window, &clock);
        auto* other = new VGridPlayer(&window, &clock);
        other->move(640, 0);
        for (VGridPlayer* cell : {talking, other}) {
            cell->resize(640, 360);
            cell->set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
                return new failing_thread(data.camera);
            });
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto speaker = camera_data(3);
        speaker->speaker = true;
        QVERIFY(talking->open(key_of(3), speaker));
        QVERIFY(other->open(key_of(1), camera_data(1)));
        QTRY_COMPARE_WITH_TIMEOUT(talking->reconnect_attempts(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(other->reconnect_attempts(), 1, testsupport::event_deadline_ms);

        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/cameraTalk"))
                                    .count(1)
                                    .body(QJsonDocument(QJsonObject{{"ProxyURL", proxy}}).toJson())));
        QVERIFY(server.clear_requests());
        QPushButton* mic = talking->buttons()->mic_button();
        {
            modal_answers answers({QStringLiteral("ok")});
            mic->click();
            QCOMPARE(answers.seen.size(), proxy.isEmpty() ? 1 : 0);
        }
        QCOMPARE(mic->isChecked(), !proxy.isEmpty());
        QCOMPARE(requests_to(QStringLiteral("/api/cameraTalk")).size(), 1);

        // Both cells reconnect at once, and fail again.
        clock.advance(1000);
        QTRY_COMPARE_WITH_TIMEOUT(talking->reconnect_attempts(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(other->reconnect_attempts(), 2, testsupport::event_deadline_ms);
        QCOMPARE(requests_to(QStringLiteral("/api/cameraTalk")).size(), 1);
        QCOMPARE(mic->isChecked(), !proxy.isEmpty());
        QCOMPARE(real.active_camera().id, 3u);

        QVERIFY(talking->open(key_of(2), camera_data(2)));
        QList<testsupport::logged_request> talks = requests_to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(talks.size(), 2);
        QCOMPARE(talks.at(1).value(QStringLiteral("ID")), QStringLiteral("3"));
        QVERIFY(!talks.at(1).has(QStringLiteral("Format")));
        QVERIFY(!mic->isChecked());
        QVERIFY(!real.active_camera().is_valid());
        clock.advance(2000);
        QTRY_COMPARE_WITH_TIMEOUT(other->reconnect_attempts(), 3, testsupport::event_deadline_ms);
        QCOMPARE(requests_to(QStringLiteral("/api/cameraTalk")).size(), 2);
    }

    void ticker_text()
    {
        db::server* main = db::servers::instance()->find(QString());
        QVERIFY(main && main->api());
        QVERIFY(main->api()->SetIntercomTickerText(3, 1, QStringLiteral("Добро пожаловать")));

        VGridPlayer cell;
        use_waiting_threads(cell);
        QVERIFY(cell.open(key_of(3), camera_data(3)));

        // Shown with the camera's text; saved empty: switched off.
        QString shown;
        QSize size;
        {
            modal_answers answers({QStringLiteral("button:Сохранить")});
            answers.set_inspector([&](QWidget* window) {
                if (!shown.isNull())
                    return;
                auto* edit = window->findChild<QLineEdit*>(QStringLiteral("ticker-lineEdit"));
                shown = edit ? edit->text() : QStringLiteral("no edit");
                shown.detach();
                size = window->size();
                if (edit)
                    edit->setText(QString());
            });
            QVERIFY(server.clear_requests());
            emit cell.buttons()->set_message();
            QCOMPARE(answers.seen.size(), 1);
        }
        QCOMPARE(shown, QStringLiteral("Добро пожаловать"));
        QCOMPARE(size, QSize(400, 100));
        QList<testsupport::logged_request> saves = requests_to(QStringLiteral("/api/SetIntercomTickerText"));
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.at(0).value(QStringLiteral("CameraID")), QStringLiteral("3"));
        QCOMPARE(saves.at(0).value(QStringLiteral("Enabled")), QStringLiteral("0"));
        QCOMPARE(saves.at(0).value(QStringLiteral("Timeout")), QStringLiteral("100"));
        QCOMPARE(saves.at(0).value(QStringLiteral("Text")), QStringLiteral(""));
        QVERIFY(!cell.ticker_dialog());

        // "Отмена": nothing sent.
        {
            modal_answers answers({QStringLiteral("button:Отмена")});
            QVERIFY(server.clear_requests());
            emit cell.buttons()->set_message();
            QCOMPARE(answers.seen.size(), 1);
        }
        QVERIFY(requests_to(QStringLiteral("/api/SetIntercomTickerText")).isEmpty());
        QVERIFY(!cell.ticker_dialog());

        // Opened again while open: the first one goes, one dialog is left.
        {
            QList<QWidget*> windows;
            int dialogs_seen_by_second = -1;
            modal_answers answers({QStringLiteral("none"), QStringLiteral("button:Отмена")});
            answers.set_inspector([&](QWidget* window) {
                if (windows.contains(window))
                    return;
                windows << window;
                if (windows.size() == 1) {
                    QTimer::singleShot(0, &cell, [&cell] { cell.on_bottom_panel_set_message(); });
                } else {
                    dialogs_seen_by_second = 0;
                    for (QWidget* top : QApplication::topLevelWidgets())
                        dialogs_seen_by_second += qobject_cast<QDialog*>(top) && top->isVisible() ? 1 : 0;
                }
            });
            QVERIFY(server.clear_requests());
            emit cell.buttons()->set_message();
            QTRY_COMPARE_WITH_TIMEOUT(windows.size(), 2, testsupport::event_deadline_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!cell.ticker_dialog(), testsupport::event_deadline_ms);
            QCOMPARE(dialogs_seen_by_second, 1);
            QVERIFY(requests_to(QStringLiteral("/api/SetIntercomTickerText")).isEmpty());
        }

        // A failed read: the error, and no dialog (saving would switch the ticker off).
        {
            QVERIFY(server.add_rule(QJsonObject{{"path", "/api/GetIntercomTickerText"}, {"count", 1}, {"status", 500}}));
            modal_answers answers({QStringLiteral("ok")});
            QVERIFY(server.clear_requests());
            emit cell.buttons()->set_message();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).class_name, QStringLiteral("QMessageBox"));
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Ошибка"));
            QCOMPARE(answers.seen.at(0).text, QStringLiteral("Текст бегущей строки не получен"));
            QVERIFY(!cell.ticker_dialog());
            QVERIFY(requests_to(QStringLiteral("/api/SetIntercomTickerText")).isEmpty());
        }

        // A camera of a server that is not registered: the line, and nothing shown.
        {
            VGridPlayer stranger;
            use_waiting_threads(stranger);
            QVERIFY(stranger.open(storage::entry_key(QStringLiteral("elsewhere"), storage::camera, 3),
                                  camera_data(3, QStringLiteral("Чужая"), QStringLiteral("elsewhere"))));
            const qint64 mark = testsupport::journal_mark();
            modal_answers answers({});
            emit stranger.buttons()->set_message();
            QVERIFY(answers.seen.isEmpty());
            bool logged = false;
            for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::player))
                logged = logged || r.lines.contains(QStringLiteral("Server elsewhere not found"));
            QVERIFY(logged);
        }

        // A cell deleted while its dialog is open ends cleanly, sending nothing.
        {
            auto* doomed = new VGridPlayer();
            use_waiting_threads(*doomed);
            QVERIFY(doomed->open(key_of(3), camera_data(3)));
            modal_answers answers({QStringLiteral("none")});
            answers.set_inspector([&](QWidget*) { delete doomed; });
            QVERIFY(server.clear_requests());
            emit doomed->buttons()->set_message();
            QCOMPARE(answers.seen.size(), 1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(requests_to(QStringLiteral("/api/SetIntercomTickerText")).isEmpty());
            for (QWidget* window : QApplication::topLevelWidgets())
                QVERIFY(!qobject_cast<QDialog*>(window) || !window->isVisible());
        }
    }

    void snapshot()
    {
        utils::manual_clock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
        VGridPlayer cell(nullptr, &clock);
        use_waiting_threads(cell);
        QVERIFY(cell.open(key_of(1), camera_data(1, QStringLiteral("Вход/1\\2"))));
        QStringList asked;
        QString answer;
        widgets::dialog_runners runners;
        runners.save_path = [&](QWidget* parent, const QString& caption, const QString& name, const QString& filter) {
            asked << name;
            if (parent != &cell || caption != QStringLiteral("Сохранить...") || filter != QStringLiteral("PNG (*.png)"))
                return QString();
            return answer;
        };
        const testsupport::dialog_scope answered(runners);

        // No picture: nothing asked.
        cell.renderer()->clear();
        emit cell.buttons()->snapshot();
        QVERIFY(asked.isEmpty());

        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        picture.setPixelColor(3, 4, QColor(250, 1, 2));
        cell.renderer()->setPixmap(QPixmap::fromImage(picture));

        // Cancelled: nothing written.
        QTemporaryDir dir;
        emit cell.buttons()->snapshot();
        QCOMPARE(asked.size(), 1);
        const QString expected_name = QStringLiteral("Вход12 %1.png")
                                          .arg(QLocale(QLocale::Russian, QLocale::Russia)
                                                   .toString(clock.now().toLocalTime(),
                                                             QStringLiteral("dd MMM yyyy HH.mm.ss")));
        QCOMPARE(asked.at(0), expected_name);
        QVERIFY(asked.at(0).contains(QStringLiteral("мар")));
        QCOMPARE(cell.player_data().name, QStringLiteral("Вход/1\\2"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        // Saved: a PNG of the picture.
        answer = dir.filePath(QStringLiteral("shot.png"));
        emit cell.buttons()->snapshot();
        QImage saved(answer, "PNG");
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture);

        // A folder that cannot be written: the warning, no file.
        answer = dir.filePath(QStringLiteral("missing/shot.png"));
        const qint64 mark = testsupport::journal_mark();
        {
            modal_answers answers({QStringLiteral("ok")});
            emit cell.buttons()->snapshot();
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Ошибка"));
            QVERIFY(answers.seen.at(0).text.contains(answer));
        }
        QVERIFY(!QFile::exists(answer));
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::player))
            logged = logged || (r.level == logs::message_level::error && r.lines.join(QString()).contains(answer));
        QVERIFY(logged);
    }

    void bar_signals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("rotate") << "rotate";
        QTest::newRow("ratio") << "ratio";
        QTest::newRow("volume") << "volume";
        QTest::newRow("download") << "download";
        QTest::newRow("fullscreen") << "fullscreen";
        QTest::newRow("close") << "close";
        QTest::newRow("analytics") << "analytics";
    }

    void bar_signals()
    {
        QFETCH(QString, command);
        qRegisterMetaType<common::camera::angle>();
        qRegisterMetaType<common::camera::ident>();
        VGridPlayer cell;
        int opens = 0;
        cell.set_thread_factory([&opens](const VGridPlayer::player_data_struct& data, QLabel*) {
            ++opens;
            return new waiting_thread(data.camera);
        });
        QVERIFY(cell.open(key_of(1), camera_data(1)));
        QCOMPARE(opens, 1);
        VPlayerButtons* bar = cell.buttons();
        QSignalSpy resizes(&cell, qOverload<int, int, bool, common::camera::angle>(&VGridPlayer::resize));

        if (command == QStringLiteral("rotate")) {
            QSignalSpy turns(&cell, &VGridPlayer::rotation_angle_changed);
            for (int i = 0; i < 4; ++i)
                emit bar->rotate();
            QCOMPARE(turns.size(), 4);
            QCOMPARE(resizes.size(), 4);
            const QList<int> expected = {1, 2, 3, 0};
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(static_cast<int>(turns.at(i).at(0).value<common::camera::angle>()), expected.at(i));
                QCOMPARE(static_cast<int>(resizes.at(i).at(3).value<common::camera::angle>()), expected.at(i));
            }
            QCOMPARE(cell.player_data().rotation, 0);
        } else if (command == QStringLiteral("ratio")) {
            QSignalSpy ratios(&cell, &VGridPlayer::ratio_changed);
            bar->button(VPlayerButtons::btn_type::ratio)->setCheckable(true);
            bar->button(VPlayerButtons::btn_type::ratio)->setChecked(true);
            emit bar->ratio();
            QCOMPARE(ratios.size(), 1);
            QCOMPARE(ratios.at(0).at(0).toBool(), true);
            QCOMPARE(resizes.size(), 1);
            QCOMPARE(resizes.at(0).at(2).toBool(), true);
            QVERIFY(std::static_pointer_cast<VGridPlayer::player_data_struct>(cell.cell_data())->keep_ratio);
        } else if (command == QStringLiteral("volume")) {
            QSignalSpy sound(&cell, &VGridPlayer::audioChanged);
            bar->volume_button()->setCheckable(true);
            bar->volume_button()->setChecked(true);
            emit bar->volume();
            QCOMPARE(sound.size(), 1);
            QCOMPARE(sound.at(0).at(0).toBool(), true);
        } else if (command == QStringLiteral("download")) {
            QSignalSpy downloads(&cell, &VGridPlayer::video_download_requested);
            emit bar->download();
            QCOMPARE(downloads.size(), 1);
            QCOMPARE(downloads.at(0).at(0).value<common::camera::ident>().id, 1u);
            QVERIFY(downloads.at(0).at(1).toDateTime().isNull());
            QCOMPARE(downloads.at(0).at(2).toUInt(), 60u);
        } else if (command == QStringLiteral("fullscreen")) {
            QSignalSpy full(&cell, &VGridPlayer::fullscreenButtonClicked);
            emit bar->fullscreen();
            QCOMPARE(full.size(), 1);
        } else if (command == QStringLiteral("close")) {
            QStringList order;
            connect(&cell, &VGridPlayer::onEventClose, this, [&] { order << QStringLiteral("event close"); });
            connect(&cell, &VGridPlayer::closed, this, [&] {
                order << QStringLiteral("closed");
                QVERIFY(!cell.camera().is_valid());
            });
            emit bar->close_request();
            QCOMPARE(order.last(), QStringLiteral("closed"));
            QVERIFY(order.contains(QStringLiteral("event close")));
            QCOMPARE(order.count(QStringLiteral("closed")), 1);
            QVERIFY(!cell.camera().is_valid());
            QVERIFY(!cell.thread());
        } else if (command == QStringLiteral("analytics")) {
            QSignalSpy shown(&cell, &VGridPlayer::show_analytics_changed);
            bar->analytics_button()->setCheckable(true);
            bar->analytics_button()->setChecked(true);
            emit bar->analytics();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.at(0).at(0).toBool(), true);
            QVERIFY(cell.shows_analytics());
            QVERIFY(cell.camera().data.show_analytics);
            QCOMPARE(opens, 2); // reopened
        }
    }
};

VELUNAR_TEST(player_commands_test)
#include "test_player_commands.moc"
