// The player cell's context-menu entries and commands, its stream choice, and the
// quick player, against test-server cameras of the test's own fixture folder.
#include "../app/startup/modal_answers.h"
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VPlayerButtons.h"
#include "player/player_thread.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/dialog_scope.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using startup_test::modal_answers;

namespace {

// A player thread that never reads a stream.
class idle_thread : public PlayerThread
{
public:
    explicit idle_thread(const common::camera::ident& camera, bool light = false)
        : PlayerThread(camera, QDateTime(), light, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

// A fake that runs until it is told to stop.
class running_thread : public idle_thread
{
public:
    using idle_thread::idle_thread;

protected:
    void run() override { gate.acquire(); }
    void stopRequested() override { gate.release(); }

private:
    QSemaphore gate;
};

// The cameras of the stream-choice table: "HasSecondStream" as each row has it.
const QList<QPair<int, QJsonValue>> second_stream_cameras = {
    {21, QJsonValue(QJsonValue::Undefined)}, {22, 1}, {23, 1.0}, {24, 0}, {25, 2}, {26, true}, {27, "1"}, {28, 1.5},
};

std::shared_ptr<VGridPlayer::player_data_struct> camera_data(uint id, const QString& name = QStringLiteral("Вход"))
{
    auto data = std::make_shared<VGridPlayer::player_data_struct>();
    data->camera = common::camera::ident(QString(), id);
    data->name = name;
    if (db::server* server = db::servers::instance()->find(QString()))
        data->devices = server->camera(static_cast<int>(id)).value(QStringLiteral("Devices")).toArray();
    return data;
}

storage::entry_key key_of(uint id)
{
    return storage::entry_key(QString(), storage::camera, id);
}

// A cell whose threads are idle fakes.
void use_idle_threads(VGridPlayer& cell)
{
    cell.set_thread_factory(
        [](const VGridPlayer::player_data_struct& data, QLabel*) { return new idle_thread(data.camera); });
}

QStringList texts_of(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

QAction* action_named(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

settings::structures::stream_url_app app(const QString& name, const QString& path, const QStringList& args)
{
    settings::structures::stream_url_app a;
    a.name = name;
    a.path = path;
    a.args = args;
    return a;
}

void set_stream_apps(const QList<settings::structures::stream_url_app>& apps)
{
    settings::manager* manager = settings::manager::instance();
    settings::debug_settings debug = manager->debug_settings();
    debug.cameras.stream_url_apps = apps;
    manager->set_debug_settings(debug);
}

} // namespace

class player_menu_test : public QObject
{
    Q_OBJECT

    QTemporaryDir fixtures;
    testsupport::test_server server;

    // The "LightStream" items of the stream requests for a camera, in order.
    QStringList light_items_of(int camera)
    {
        QStringList items;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QStringLiteral("/api/getTranslationURL"), Qt::CaseInsensitive) == 0
                && r.value(QStringLiteral("CameraID")) == QString::number(camera))
                items << r.value(QStringLiteral("LightStream"));
        }
        return items;
    }

    void set_extended_debug(VGridPlayer& cell, bool on)
    {
        settings::manager::instance()->set_extended_debug(on);
        QTRY_COMPARE_WITH_TIMEOUT(cell.extended_debug_enabled(), on, testsupport::event_deadline_ms);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        common::register_menu_item_meta_type();
        settings::structures::stream_url_app::register_meta_type();
        // The shared fixtures, with the cameras of the stream-choice table added.
        QVERIFY(fixtures.isValid());
        const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
        for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files))
            QVERIFY(QFile::copy(shared.filePath(name), fixtures.filePath(name)));
        QFile cameras_file(fixtures.filePath(QStringLiteral("cameras.json")));
        QVERIFY(cameras_file.open(QIODevice::ReadOnly));
        QJsonArray cameras = QJsonDocument::fromJson(cameras_file.readAll()).array();
        cameras_file.close();
        for (const auto& row : second_stream_cameras) {
            QJsonObject camera{{"CameraID", row.first}, {"Name", QStringLiteral("Поток %1").arg(row.first)}};
            if (!row.second.isUndefined())
                camera.insert(QStringLiteral("HasSecondStream"), row.second);
            cameras.append(camera);
        }
        QVERIFY(QFile::remove(fixtures.filePath(QStringLiteral("cameras.json"))));
        QVERIFY(cameras_file.open(QIODevice::WriteOnly));
        cameras_file.write(QJsonDocument(cameras).toJson());
        cameras_file.close();

        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        QVERIFY(!db::servers::instance()->find(QString())->camera(21).isEmpty());
    }

    void cleanup()
    {
        settings::manager::instance()->set_extended_debug(false);
        set_stream_apps({});
    }

    void context_menu_entries_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("with_apps");
        QTest::addColumn<bool>("with_camera");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("in_view");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("address_enabled");

        const QString copy = QStringLiteral("Копировать URL потока");
        const QString open_in = QStringLiteral("Открыть поток в приложении");
        const QString remove = QStringLiteral("Удалить");
        QTest::newRow("debug off, apps listed") << false << true << true << false << true << false << QStringList()
                                                << false;
        QTest::newRow("debug off, edit mode") << false << true << true << true << true << false
                                              << QStringList{remove} << false;
        QTest::newRow("debug on, no apps") << true << false << true << false << true << false
                                           << QStringList{copy} << true;
        QTest::newRow("debug on, apps") << true << true << true << false << true << false
                                        << QStringList{copy, open_in} << true;
        QTest::newRow("debug on, no camera") << true << true << false << false << true << false
                                             << QStringList{copy, open_in} << false;
        QTest::newRow("edit mode outside a view") << false << false << true << true << false << false
                                                  << QStringList() << false;
        QTest::newRow("edit mode without a camera") << false << false << false << true << true << false
                                                    << QStringList() << false;
        QTest::newRow("quick player in edit mode") << true << true << true << true << true << true
                                                   << QStringList{copy, open_in} << true;
    }

    void context_menu_entries()
    {
        QFETCH(bool, extended);
        QFETCH(bool, with_apps);
        QFETCH(bool, with_camera);
        QFETCH(bool, edit);
        QFETCH(bool, in_view);
        QFETCH(bool, quick);
        QFETCH(QStringList, entries);
        QFETCH(bool, address_enabled);

        std::unique_ptr<VGridPlayer> cell(quick ? new VGridQuickPlayer() : new VGridPlayer());
        use_idle_threads(*cell);
        set_extended_debug(*cell, extended);
        if (with_apps)
            set_stream_apps({app(QStringLiteral("Первый"), QStringLiteral("/bin/true"), {QStringLiteral("%url%")}),
                             app(QStringLiteral("Второй"), QStringLiteral("/bin/true"), {QStringLiteral("%url%")})});
        // A quick player drops its camera on entering edit mode: the camera comes after.
        if (edit)
            cell->set_edit_mode(true);
        if (with_camera)
            QVERIFY(cell->open(key_of(1), camera_data(1)));
        QMenu menu;
        cell->fill_context_menu(&menu, in_view);
        QCOMPARE(texts_of(menu), entries);
        for (QAction* action : menu.actions()) {
            const auto item = action->data().value<common::menu_item>();
            if (action->text() == QStringLiteral("Удалить")) {
                QCOMPARE(item.id, 1);
                continue;
            }
            QCOMPARE(action->isEnabled(), address_enabled);
            if (action->menu()) {
                const QStringList names = address_enabled ? QStringList{QStringLiteral("Первый"), QStringLiteral("Второй")}
                                                          : QStringList();
                QCOMPARE(texts_of(*action->menu()), names);
                for (QAction* entry : action->menu()->actions()) {
                    const auto entry_item = entry->data().value<common::menu_item>();
                    QCOMPARE(entry_item.id, 2);
                    QCOMPARE(entry_item.argument.value<settings::structures::stream_url_app>().name, entry->text());
                }
            } else {
                QCOMPARE(item.id, 0);
            }
        }
    }

    void commands_copy_open_and_remove()
    {
        VGridPlayer cell;
        cell.set_thread_factory(
            [](const VGridPlayer::player_data_struct& data, QLabel*) { return new running_thread(data.camera); });
        QVERIFY(cell.open(key_of(1), camera_data(1)));
        // The thread asks the server for the address.
        QVERIFY(cell.thread());
        const QString url = cell.thread()->streamUrl();
        QVERIFY2(url.contains(QStringLiteral("/media/1/")), qPrintable(url));

        QGuiApplication::clipboard()->clear();
        cell.run_command(common::menu_item(0));
        QCOMPARE(QGuiApplication::clipboard()->text(), url);

        // The program gets the address as one argument, unchanged, with no shell between.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        const QString script = dir.filePath(QStringLiteral("show.sh"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> '%1'\n").arg(out).toUtf8());
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const auto written = [&out] {
            QFile result(out);
            return result.open(QIODevice::ReadOnly) ? QString::fromUtf8(result.readAll()) : QString();
        };
        const QVariant shows = QVariant::fromValue(
            app(QStringLiteral("show"), script, {QStringLiteral("%url%"), QStringLiteral("a b;$x")}));
        const QString expected = QStringLiteral("2|%1|a b;$x\n").arg(url);
        cell.run_command(common::menu_item(2, shows));
        QTRY_COMPARE_WITH_TIMEOUT(written(), expected, 20000);
        QVERIFY(QFile::remove(out));

        // Without "%url%": the warning, and nothing starts (a good start after them is
        // the only line the script writes).
        {
            modal_answers answers({QStringLiteral("ok")});
            cell.run_command(common::menu_item(
                2, QVariant::fromValue(app(QStringLiteral("bad"), script, {QStringLiteral("--url")}))));
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(answers.seen.at(0).title, QStringLiteral("Некорректная команда"));
            QCOMPARE(answers.seen.at(0).text,
                     QStringLiteral("Нет \"%url%\" для адреса потока в аргументах вызова команды"));
        }
        // A value that is no application record is an empty one.
        {
            modal_answers answers({QStringLiteral("ok")});
            cell.run_command(common::menu_item(2, QVariant(42)));
            QCOMPARE(answers.seen.size(), 1);
        }
        cell.run_command(common::menu_item(2, shows));
        QTRY_VERIFY_WITH_TIMEOUT(!written().isEmpty(), 20000);
        QCOMPARE(written(), expected);

        cell.run_command(common::menu_item(1));
        QVERIFY(!cell.camera().is_valid());
        QVERIFY(!cell.thread());
        QCOMPARE(cell.state(), VGridPlayer::play_state::idle);
    }

    void stream_menu_entries_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<bool>("analytics");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("secondary_enabled");

        QTest::newRow("absent") << 21 << false << false << true;
        QTest::newRow("1") << 22 << false << true << true;
        QTest::newRow("1.0") << 23 << false << false << true;
        QTest::newRow("0") << 24 << false << false << false;
        QTest::newRow("2") << 25 << false << true << false;
        QTest::newRow("true") << 26 << false << false << false;
        QTest::newRow("\"1\"") << 27 << false << false << false;
        QTest::newRow("1.5") << 28 << false << false << false;
        QTest::newRow("1 with analytics shown") << 22 << true << false << false;
    }

    void stream_menu_entries()
    {
        QFETCH(int, camera);
        QFETCH(bool, analytics);
        QFETCH(bool, light);
        QFETCH(bool, secondary_enabled);

        VGridPlayer cell;
        use_idle_threads(cell);
        cell.set_show_analytics(analytics);
        auto data = camera_data(static_cast<uint>(camera));
        data->light_stream = light;
        QVERIFY(cell.open(key_of(static_cast<uint>(camera)), data));
        QMenu menu;
        cell.fill_stream_menu(&menu);
        QCOMPARE(texts_of(menu), (QStringList{QStringLiteral("Дополнительный поток"), QStringLiteral("Основной поток")}));
        QAction* secondary = menu.actions().at(0);
        QAction* main_stream = menu.actions().at(1);
        QCOMPARE(secondary->data().toUInt(), 1u);
        QCOMPARE(main_stream->data().toUInt(), 2u);
        QCOMPARE(secondary->isEnabled(), secondary_enabled);
        QVERIFY(main_stream->isEnabled());
        QCOMPARE(secondary->isChecked(), light);
        QCOMPARE(main_stream->isChecked(), !light);
        QCOMPARE(secondary->isCheckable(), light);
        QCOMPARE(main_stream->isCheckable(), !light);
    }

    void stream_choice_reopens_with_it()
    {
        VGridPlayer cell;
        QList<VGridPlayer::player_data_struct> opened;
        cell.set_thread_factory([&opened](const VGridPlayer::player_data_struct& data, QLabel*) {
            opened << data;
            return new idle_thread(data.camera, data.light_stream);
        });
        QSignalSpy changes(&cell, &VGridPlayer::quality_changed);
        QVERIFY(cell.open(key_of(22), camera_data(22)));
        // The stream request that a thread made like the last one asks (the fakes
        // end at once, so a twin that is never started asks).
        const auto next_light_item = [&] {
            if (opened.isEmpty())
                return QStringLiteral("no thread");
            server.clear_requests();
            idle_thread twin(opened.last().camera, opened.last().light_stream);
            twin.streamUrl();
            const QStringList items = light_items_of(22);
            return items.isEmpty() ? QStringLiteral("no request") : items.last();
        };
        QCOMPARE(next_light_item(), QStringLiteral("0"));

        // Entry 1 from the quality button's menu, shown at the button.
        QPoint shown_at;
        uint pick = 1;
        widgets::dialog_runners runners;
        runners.menu = [&](QMenu* menu, const QPoint& at) -> QAction* {
            shown_at = at;
            for (QAction* action : menu->actions()) {
                if (action->data().toUInt() == pick)
                    return action;
            }
            return nullptr;
        };
        const testsupport::dialog_scope answered(runners);
        emit cell.buttons()->quality();
        QCOMPARE(shown_at, cell.buttons()->button(VPlayerButtons::btn_type::quality)->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QVERIFY(cell.player_data().light_stream);
        QVERIFY(cell.camera().data.light);
        QVERIFY(std::static_pointer_cast<VGridPlayer::player_data_struct>(cell.cell_data())->light_stream);
        QCOMPARE(next_light_item(), QStringLiteral("1"));

        // The entry already checked acts too.
        emit cell.buttons()->quality();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(next_light_item(), QStringLiteral("1"));

        // A menu closed without a choice changes nothing.
        pick = 0;
        emit cell.buttons()->quality();
        QCOMPARE(changes.size(), 2);

        // Entry 2 from the overflow menu's submenu, data 1002.
        QAction overflow_entry(QStringLiteral("Основной поток"));
        overflow_entry.setData(VPlayerButtons::submenu_base + 2);
        emit cell.buttons()->overflow_menu()->triggered(&overflow_entry);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(2).at(0).toBool(), false);
        QCOMPARE(next_light_item(), QStringLiteral("0"));

        // 1001 is entry 1; other data nothing.
        overflow_entry.setData(VPlayerButtons::submenu_base + 1);
        emit cell.buttons()->overflow_menu()->triggered(&overflow_entry);
        QCOMPARE(changes.size(), 4);
        QCOMPARE(next_light_item(), QStringLiteral("1"));
        cell.on_bottom_panel_submenu_clicked(3);
        QCOMPARE(changes.size(), 4);

        // The bar's overflow menu asks the cell for the stream entries.
        QMenu filled;
        cell.fill_stream_menu(&filled);
        QVERIFY(action_named(filled, QStringLiteral("Дополнительный поток"))->isChecked());
    }

    void quick_player_keeps_only_its_slot()
    {
        VGridQuickPlayer quick;
        use_idle_threads(quick);
        QCOMPARE(quick.type(), 4);
        QVERIFY(quick.open(key_of(1), camera_data(1)));
        const common::view_cell cell = quick.data();
        QCOMPARE(cell.key.type, storage::quick_player);
        QVERIFY(!cell.camera.is_valid());
        QCOMPARE(cell.key.id, quint64(0));

        quick.set_edit_mode(true);
        QVERIFY(quick.edit_mode());
        QVERIFY(!quick.camera().is_valid());
        QVERIFY(!std::static_pointer_cast<VGridPlayer::player_data_struct>(quick.cell_data())->camera.is_valid());

        VGridPlayer player;
        use_idle_threads(player);
        QVERIFY(player.open(key_of(1), camera_data(1)));
        player.set_edit_mode(true);
        QCOMPARE(player.camera().id, 1u);
    }
};

VELUNAR_TEST(player_menu_test)
#include "test_player_menu.moc"
