#include "../player/test_media.h"
#include "../sidenav/sidenav_fixture.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VVideoRenderer.h"
#include "grid/VZoneControl.h"
#include "events/VMessages.h"
#include "events/VPopupPanel.h"
#include "styling/facility.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QShortcut>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

#include <memory>
#include <set>

namespace {

using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;
using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

QJsonObject camera(int id, const QString& name, const QJsonObject& extra = {})
{
    QJsonObject object = extra;
    object.insert(QStringLiteral("CameraID"), id);
    object.insert(QStringLiteral("Name"), name);
    return object;
}

QJsonObject group(int id, int parent, const QString& name, const QJsonArray& cameras)
{
    return QJsonObject{{"ID", id}, {"ParentID", parent}, {"Name", name}, {"CameraIDList", cameras}};
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson();
}

// One test server over the shared test data with some files of the test's own.
struct fixture_server {
    testsupport::temp_dir dir;
    testsupport::test_server server;

    bool start(const QMap<QString, QByteArray>& files)
    {
        const QDir shared(QFINDTESTDATA("../data"));
        for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(shared.filePath(name));
            if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll()))
                return false;
        }
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            if (!dir.write(it.key(), it.value()))
                return false;
        }
        return server.start(dir.path());
    }
};

bool sign_in(const testsupport::test_server& server, const QString& name, bool admin, QString& error)
{
    const QString login = admin ? QStringLiteral("admin") : QStringLiteral("op");
    const QString password = admin ? QStringLiteral("admin-pass") : QStringLiteral("p&ss w+rd%");
    return db::servers::instance()->add(name, server.address(), login, password, error, {}, {}, 5000);
}

// The elements below the tag, depth first, as "parent/child" paths of names.
QStringList paths(const sidenav_model& model, const tag& parent)
{
    QStringList out;
    const std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& index,
                                                                            const QString& prefix) {
        for (int row = 0; row < model.rowCount(index); ++row) {
            const QModelIndex child = model.index(row, 0, index);
            const QString path = prefix + child.data().toString();
            out << path;
            walk(child, path + QLatin1Char('/'));
        }
    };
    walk(model.index_of(parent), QString());
    return out;
}

// Every tag of the model below the index.
void collect_tags(const sidenav_model& model, const QModelIndex& index, QList<tag>& out)
{
    for (int row = 0; row < model.rowCount(index); ++row) {
        const QModelIndex child = model.index(row, 0, index);
        out << child.data(sidenav_model::tag_role).value<tag>();
        collect_tags(model, child, out);
    }
}

} // namespace

class main_window_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup()
    {
        sidenav_model::tag_compound::set_random_source({});
        clear_registry();
    }

    // Without a main server the window opens all the same and says why in the journal.
    void opens_signed_out()
    {
        const qint64 mark = testsupport::journal_mark();
        MainWindow window;
        QVERIFY(!window.parent());
        QVERIFY(window.serverTags().isEmpty());
        QVERIFY(journal_texts(mark, logs::message_level::error)
                    .contains(QStringLiteral("No main server: the window opens without its parts")));
        QCOMPARE(window.sections()->currentWidget(), window.sections()->widget(0));
    }

    void camera_tree_data()
    {
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<QByteArray>("cameras");
        QTest::addColumn<QStringList>("expected");

        const QJsonArray numbered{camera(1, "Камера 2"), camera(2, "Камера 1"), camera(3, "Камера 3"),
                                  camera(4, "Камера 4"), camera(5, "Вне групп Б"), camera(6, "Вне групп А")};
        QTest::newRow("group mode")
            << json({group(1, 0, "Б", {2, 1}), group(2, 0, "А", {3}), group(3, 1, "Ю", {4}),
                     group(4, 0, "Пустая", {}), group(5, 4, "Тоже пустая", {99}), group(6, 77, "Без родителя", {5})})
            << json(numbered)
            << QStringList{"А", "А/Камера 3", "Б", "Б/Ю", "Б/Ю/Камера 4", "Б/Камера 1", "Б/Камера 2", "Вне групп А"};

        const QJsonObject in_two{{"AccountGroups", QJsonArray{QJsonObject{{"Name", "Склад"}},
                                                             QJsonObject{{"Name", "Офис"}}, 5}}};
        QTest::newRow("field mode")
            << json({})
            << json({camera(1, "Ворота", in_two), camera(2, "Касса", {{"AccountObjectName", "Офис"}}),
                     camera(3, "Без группы"), camera(4, "Нигде", {{"AccountGroups", QJsonArray()}}),
                     camera(5, "Двор", {{"AccountGroups", QJsonArray{QJsonObject{{"Name", "Склад"}}}},
                                        {"AccountObjectName", "Офис"}}),
                     camera(6, "А одна"), camera(7, "Ворота", in_two), camera(8, "Ворота ", in_two)})
            << QStringList{"Офис",  "Офис/Ворота", "Офис/Ворота", "Офис/Ворота ", "Офис/Касса",
                           "Склад", "Склад/Ворота", "Склад/Ворота", "Склад/Ворота ", "Склад/Двор",
                           "А одна", "Без группы"};

        // A second group "3" below "4" closes a loop; group 0 is its own parent.
        QTest::newRow("group loops")
            << json({group(3, 0, "Корень", {1}), group(4, 3, "Дочь", {2}), group(3, 4, "Петля", {3}),
                     group(0, 0, "Ноль", {4}), group(10, 0, "Обычная", {5})})
            << json({camera(1, "Один"), camera(2, "Два"), camera(3, "Три"), camera(4, "Четыре"), camera(5, "Пять"),
                     camera(6, "Шесть")})
            << QStringList{"Обычная", "Обычная/Пять", "Петля", "Петля/Дочь", "Петля/Дочь/Два", "Петля/Три", "Шесть"};
    }

    // The tree of one server: groups by name, sub-groups before cameras, cameras by
    // name, no empty or unreachable groups, ungrouped cameras last; without groups the
    // cameras' own group fields, equal names in list order.
    void camera_tree()
    {
        QFETCH(QByteArray, groups);
        QFETCH(QByteArray, cameras);
        QFETCH(QStringList, expected);
        fixture_server fixture;
        QVERIFY2(fixture.start({{"groups.json", groups}, {"cameras.json", cameras}}),
                 qPrintable(fixture.server.error_text()));
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), true, error), qPrintable(error));

        const qint64 mark = testsupport::journal_mark();
        MainWindow window;
        const tag server_tag(node_tag::cameras_server, 0);
        QCOMPARE(window.serverTags(), (QMap<QString, tag>{{QString(), server_tag}}));
        QCOMPARE(paths(*window.model(), server_tag), expected);
        QCOMPARE(window.model()->index_of(server_tag).data(sidenav_model::data_role).toString(), QString());

        // Every camera element carries its camera.
        const QModelIndex first = sidenavtest::find_name(*window.model(), expected.constLast());
        QVERIFY(first.data(sidenav_model::data_role).value<common::camera::ident>().is_valid());

        const QStringList warnings = journal_texts(mark, logs::message_level::warning);
        if (QByteArray(QTest::currentDataTag()) == "group loops") {
            QVERIFY(warnings.contains(QStringLiteral("Camera group 3 is already on its path, skipped")));
            QVERIFY(warnings.contains(QStringLiteral("Camera group 0 is already on its path, skipped")));
        } else {
            QVERIFY(!warnings.join('\n').contains(QStringLiteral("already on its path")));
        }

        // The sole server's element opens one level.
        const QModelIndex cameras_root =
            window.proxy()->mapFromSource(window.model()->index_of(tag(node_tag::cameras, 0)));
        const QModelIndex server_row = window.proxy()->mapFromSource(window.model()->index_of(server_tag));
        QVERIFY(window.tree()->isExpanded(cameras_root));
        QVERIFY(window.tree()->isExpanded(server_row));
        const QModelIndex first_group = window.proxy()->index(0, 0, server_row);
        QVERIFY(!window.tree()->isExpanded(first_group));

        // The monitoring section gets the first server's groups.
        const common::camera::group screens = window.screens_camera_groups();
        QCOMPARE(screens.groups.size() + screens.cameras.size(), window.model()->rowCount(
                                                                     window.model()->index_of(server_tag)));
    }

    // Two servers: one element each, in registry order, named by display name; nothing
    // opens. A rename reaches the element; a removal rebuilds with new positions.
    void several_servers()
    {
        fixture_server first;
        fixture_server second;
        QVERIFY2(first.start({}), qPrintable(first.server.error_text()));
        QVERIFY2(second.start({{"groups.json", json({})}, {"cameras.json", json({camera(9, "Склад")})}}),
                 qPrintable(second.server.error_text()));
        QString error;
        QVERIFY2(sign_in(first.server, QString(), false, error), qPrintable(error));
        QVERIFY2(sign_in(second.server, QStringLiteral("Второй"), false, error), qPrintable(error));

        MainWindow window;
        sidenav_model* model = window.model();
        QCOMPARE(sidenavtest::child_names(*model, model->index_of(tag(node_tag::cameras, 0))),
                 (QStringList{first.server.host_port(), QStringLiteral("Второй")}));
        const QString second_ident = db::servers::instance()->list().at(1)->ident();
        QCOMPARE(window.serverTags().value(second_ident), tag(node_tag::cameras_server, 1));
        QCOMPARE(paths(*model, tag(node_tag::cameras_server, 1)), QStringList{"Склад"});
        QVERIFY(!window.tree()->isExpanded(
            window.proxy()->mapFromSource(model->index_of(tag(node_tag::cameras_server, 0)))));

        db::servers::instance()->rename(second_ident, QStringLiteral("Склад на Северной"));
        QCOMPARE(model->index_of(tag(node_tag::cameras_server, 1)).data().toString(),
                 QStringLiteral("Склад на Северной"));

        db::servers::instance()->remove(second_ident);
        QCOMPARE(sidenavtest::child_names(*model, model->index_of(tag(node_tag::cameras, 0))),
                 QStringList{first.server.host_port()});
        QCOMPARE(window.serverTags().keys(), QStringList{QString()});
        QVERIFY(window.tree()->isExpanded(
            window.proxy()->mapFromSource(model->index_of(tag(node_tag::cameras_server, 0)))));
    }

    // Removing a server resets the main grid's players of its cameras (never the main
    // server's) and empties the stored views' cells of its cameras.
    void removed_server_leaves_grid_and_views()
    {
        fixture_server first;
        fixture_server second;
        QVERIFY2(first.start({}), qPrintable(first.server.error_text()));
        QVERIFY2(second.start({}), qPrintable(second.server.error_text()));
        QString error;
        QVERIFY2(sign_in(first.server, QString(), false, error), qPrintable(error));
        QVERIFY2(sign_in(second.server, QStringLiteral("Второй"), false, error), qPrintable(error));
        const QString second_ident = db::servers::instance()->list().at(1)->ident();
        const common::camera::ident main_camera(QString(), 1);
        const common::camera::ident other_camera(second_ident, 2);

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        common::view view;
        view.view_type = 1;
        view.name = QStringLiteral("Оба сервера");
        view.count = 2;
        view.grid = common::view::grid_config(2, 1);
        view.cells = {common::view::cell(main_camera), common::view::cell(other_camera)};
        const tag folder(node_tag::private_views_dir, 70);
        const tag view_tag(node_tag::private_views_element, 71);
        sidenav_model::record folder_record{folder, QStringLiteral("Папка"), QIcon(), QVariant(), {}};
        folder_record.children << sidenav_model::record{view_tag, view.name, QIcon(), QVariant::fromValue(view), {}};
        window.model()->add_private_views({folder_record}, tag(node_tag::private_views, 0));
        window.open_in_main_grid(view_tag, view);
        QVERIFY(window.mainGrid()->grid()->has_camera(other_camera));

        QList<VGridPlayer*> players;
        window.mainGrid()->grid()->for_each_cell(false, [&players](VGridWidget* cell) {
            if (auto* player = qobject_cast<VGridPlayer*>(cell))
                players << player;
        });
        QCOMPARE(players.size(), 2);
        QCOMPARE(players.at(0)->camera(), main_camera);
        QCOMPARE(players.at(1)->camera(), other_camera);

        db::servers::instance()->remove(second_ident);
        QCOMPARE(players.at(0)->camera(), main_camera);
        QVERIFY(!players.at(1)->camera().is_valid());
        QCOMPARE(players.at(1)->state(), VGridPlayer::play_state::idle);

        const common::view stored =
            window.model()->index_of(view_tag).data(sidenav_model::data_role).value<common::view>();
        QCOMPARE(stored.cells.size(), 2);
        QCOMPARE(stored.cells.at(0), common::view::cell(main_camera));
        QCOMPARE(stored.cells.at(1), common::view::cell());
    }

    // A camera that became unavailable is marked in the tree and its player in the
    // main grid reopens as unavailable.
    void unavailable_camera_in_tree_and_grid()
    {
        fixture_server fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.server.error_text()));
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), false, error), qPrintable(error));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const common::camera::ident parking(QString(), 2);
        common::view view = common::view::from_camera(parking);
        view.view_type = 1;
        view.name = QStringLiteral("Парковка");
        window.open_in_main_grid(tag(node_tag::private_views_element, 5), view);
        VGridPlayer* player = nullptr;
        window.mainGrid()->grid()->for_each_cell(false, [&player](VGridWidget* cell) {
            if (!player)
                player = qobject_cast<VGridPlayer*>(cell);
        });
        QVERIFY(player);
        QCOMPARE(player->camera(), parking);
        QVERIFY(player->renderer()->current_state() != VVideoRenderer::state::unavailable);
        const QModelIndex node = sidenavtest::find_name(*window.model(), QStringLiteral("Парковка"));
        QVERIFY(node.isValid());
        const QImage icon_before = node.data(Qt::DecorationRole).value<QIcon>().pixmap(24, 24).toImage();

        db::servers::instance()->check_unavailable(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(db::servers::instance()->unavailable_cameras().contains(parking),
                                 testsupport::event_deadline_ms);
        QCOMPARE(player->renderer()->current_state(), VVideoRenderer::state::unavailable);
        QVERIFY(node.data(Qt::DecorationRole).value<QIcon>().pixmap(24, 24).toImage() != icon_before);
    }

    // A generator that repeats values still gives distinct tags; one stuck on a single
    // value drops the batches it cannot fill, each with an error, and the window opens.
    void random_ids_that_collide()
    {
        fixture_server fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.server.error_text()));
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), true, error), qPrintable(error));

        quint64 next = 0;
        sidenav_model::tag_compound::set_random_source([&next] { return (next++) / 2; });
        {
            MainWindow window;
            QList<tag> tags;
            collect_tags(*window.model(), QModelIndex(), tags);
            QCOMPARE(std::set<tag>(tags.begin(), tags.end()).size(), size_t(tags.size()));
            QCOMPARE(paths(*window.model(), tag(node_tag::cameras_server, 0)),
                     (QStringList{"Здание", "Здание/Двор", "Здание/Двор/Парковка", "Здание/Вход", "Здание/Домофон",
                                  "Рабочий стол"}));
        }

        // Closing the window stopped the registry.
        QVERIFY(db::servers::instance()->list().isEmpty());
        QVERIFY2(sign_in(fixture.server, QString(), true, error), qPrintable(error));
        sidenav_model::tag_compound::set_random_source([] { return quint64(7); });
        const qint64 mark = testsupport::journal_mark();
        MainWindow window;
        QVERIFY(paths(*window.model(), tag(node_tag::cameras_server, 0)).isEmpty());
        const QStringList errors = journal_texts(mark, logs::message_level::error);
        QVERIFY2(errors.filter(QStringLiteral("add_cameras of ")).size() == 1, qPrintable(errors.join('\n')));
        QVERIFY(errors.join('\n').contains(QStringLiteral("No free id for a new element")));
        // The guard-zone element takes the one free id of its type.
        QCOMPARE(window.model()->named_data_of_type(node_tag::guard_monitor).size(), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Guard-zone elements per guard-user server, named with the server when there are
    // several; the quick player is hidden always.
    void guard_zone_elements()
    {
        fixture_server first;
        fixture_server second;
        QVERIFY2(first.start({}), qPrintable(first.server.error_text()));
        QVERIFY2(second.start({}), qPrintable(second.server.error_text()));
        QString error;
        QVERIFY2(sign_in(first.server, QString(), true, error), qPrintable(error));
        QPointer<VPopupPanel> popups;
        {
            MainWindow window;
            const auto named = window.model()->named_data_of_type(node_tag::guard_monitor);
            QCOMPARE(named.size(), 1);
            QCOMPARE(named.at(0).first, QStringLiteral("Управление зонами"));
            QCOMPARE(named.at(0).second.toString(), QString());
            QVERIFY(window.proxy()->is_hidden(tag(node_tag::quick_player_widget, 0)));
            QVERIFY(!window.proxy()->is_hidden(tag(node_tag::guard_monitor, 0)));
            QVERIFY(window.zoneControl());
            QCOMPARE(window.zoneControl()->parentWidget(), window.sections());
            QVERIFY(window.sections()->indexOf(window.zoneControl()) >= 0);

            // The system messages dialog belongs to the window and is styled as
            // "Сообщения системы"; the popup strip is a window of its own, hidden
            // until a popup comes, and goes with the window.
            QCOMPARE(window.messagesDialog()->parentWidget(), &window);
            QCOMPARE(window.messagesDialog()->windowTitle(), QStringLiteral("Сообщения системы"));
            QVERIFY(styling::facility::instance()->targets().contains(QStringLiteral("Сообщения системы")));
            popups = window.popupPanel();
            QVERIFY(popups);
            QVERIFY(!popups->parentWidget());
            QVERIFY(popups->isHidden());
        }
        QVERIFY(!popups);
        QVERIFY2(sign_in(first.server, QString(), true, error), qPrintable(error));
        QVERIFY2(sign_in(second.server, QStringLiteral("Второй"), true, error), qPrintable(error));
        MainWindow window;
        const auto named = window.model()->named_data_of_type(node_tag::guard_monitor);
        QCOMPARE(named.size(), 2);
        QCOMPARE(named.at(0).first, QStringLiteral("Управление зонами (%1)").arg(first.server.host_port()));
        QCOMPARE(named.at(1).first, QStringLiteral("Управление зонами (Второй)"));
        QCOMPARE(named.at(1).second.toString(), db::servers::instance()->list().at(1)->ident());
    }

    void without_guard_users_data()
    {
        QTest::addColumn<bool>("monitoring_hidden");
        QTest::addColumn<bool>("screens_hidden");
        QTest::newRow("monitoring shown") << false << false;
        QTest::newRow("monitoring hidden, event service not allowed") << true << true;
    }

    // Without guard users the guard element (18:0) is hidden, and the screens root
    // (25:0) too while monitoring is hidden and the event service not allowed.
    void without_guard_users()
    {
        QFETCH(bool, monitoring_hidden);
        QFETCH(bool, screens_hidden);
        QVERIFY(!db::events::manager::instance()->is_sse_allowed());
        fixture_server fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.server.error_text()));
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), false, error), qPrintable(error));
        testsupport::temp_dir settings_dir;
        std::unique_ptr<settings::manager> settings =
            sidenavtest::make_settings(settings_dir, monitoring_hidden, false);
        QVERIFY(settings);

        MainWindow::environment env;
        env.settings = settings.get();
        MainWindow window(env);
        QVERIFY(window.model()->named_data_of_type(node_tag::guard_monitor).isEmpty());
        QVERIFY(!window.zoneControl());
        QVERIFY(!window.findChild<VZoneControl*>());
        QVERIFY(window.proxy()->is_hidden(tag(node_tag::guard_monitor, 0)));
        QVERIFY(window.proxy()->is_hidden(tag(node_tag::quick_player_widget, 0)));
        QCOMPARE(window.proxy()->is_hidden(tag(node_tag::screens, 0)), screens_hidden);
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("screens")) == nullptr, monitoring_hidden);

        // The event service allowed shows the screens root; refused hides it again
        // while monitoring is hidden.
        emit db::events::manager::instance()->sse_allowed(true);
        QVERIFY(!window.proxy()->is_hidden(tag(node_tag::screens, 0)));
        emit db::events::manager::instance()->sse_allowed(false);
        QCOMPARE(window.proxy()->is_hidden(tag(node_tag::screens, 0)), monitoring_hidden);
    }

    // The journal viewer's shortcut exists only with the debug shortcuts on.
    void journal_shortcut_follows_the_debug_setting()
    {
        testsupport::temp_dir settings_dir;
        std::unique_ptr<settings::manager> settings = sidenavtest::make_settings(settings_dir, false, false);
        QVERIFY(settings);
        MainWindow::environment env;
        env.settings = settings.get();
        const auto journal_shortcuts = [](const MainWindow& window) {
            int count = 0;
            for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
                if (shortcut->key() == QKeySequence(QStringLiteral("Alt+L")))
                    ++count;
            }
            return count;
        };
        {
            MainWindow window(env);
            QCOMPARE(journal_shortcuts(window), 0);
        }
        settings::debug_settings debug = settings->debug_settings();
        debug.debug_shortcuts = true;
        settings->set_debug_settings(debug);
        MainWindow window(env);
        QCOMPARE(journal_shortcuts(window), 1);
    }

    // A one-camera view opens in the main grid, whose player reads the test server's
    // stream of that camera and shows its first frame; the view's name becomes the
    // section name.
    void open_in_main_grid_plays_the_camera()
    {
        QVERIFY(!testmedia::path(testmedia::clip::h264_silent).isEmpty());
        fixture_server fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.server.error_text()));
        const QJsonObject media{{"folder", testmedia::folder()},
                                {"cameras", QJsonObject{{"1", testmedia::file_name(testmedia::clip::h264_silent)}}}};
        QCOMPARE(fixture.server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status,
                 200);
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), true, error), qPrintable(error));
        // The FFmpeg player, for the clip is MPEG-TS.
        settings::manager* settings = settings::manager::instance();
        const settings::account account(fixture.server.address(), QStringLiteral("admin"),
                                        QStringLiteral("admin-pass"));
        settings->set_current_account(account);
        settings::user_settings user = settings->user_settings();
        user.common.player = 0;
        settings->set_user_settings(account, user);
        QCOMPARE(settings->user_settings().common.player, 0);

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        common::view view = common::view::from_camera(common::camera::ident(QString(), 1));
        view.view_type = 1;
        view.name = QStringLiteral("Вход крупно");
        const tag view_tag(node_tag::private_views_element, 42);
        window.open_in_main_grid(view_tag, view);

        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        QCOMPARE(window.mainGrid()->title(), QStringLiteral("Вход крупно"));
        QVERIFY(window.findChild<QToolButton*>(QStringLiteral("section_name_btn")));
        QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("section_name_btn"))->text().trimmed(),
                 QStringLiteral("Вход крупно"));
        QVERIFY(window.mainGrid()->grid()->has_camera(common::camera::ident(QString(), 1)));
        VGridPlayer* player = nullptr;
        window.mainGrid()->grid()->for_each_cell(false, [&player](VGridWidget* cell) {
            if (!player)
                player = qobject_cast<VGridPlayer*>(cell);
        });
        QVERIFY(player);
        QCOMPARE(player->camera(), common::camera::ident(QString(), 1));
        QCOMPARE(player->state(), VGridPlayer::play_state::playing);
        // The cell's player thread asks for the camera's stream and reads it.
        const auto stream_read = [&fixture] {
            for (const testsupport::logged_request& r : fixture.server.requests()) {
                if (r.method == QStringLiteral("GET") && r.path == QStringLiteral("/media/1/h264"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stream_read(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player->renderer()->is_loaded(), 30000);
        QVERIFY(!player->renderer()->frame().isNull());

        // A view without cells and grid names the section but opens nothing.
        common::view empty;
        empty.view_type = 1;
        empty.name = QStringLiteral("Пустой");
        window.show_empty_page();
        window.open_in_main_grid(view_tag, empty);
        QCOMPARE(window.sections()->currentWidget(), window.startPage());
        QCOMPARE(window.mainGrid()->title(), QStringLiteral("Пустой"));
    }

    // The empty page clears the element to return to outside the views setup and
    // marks it current inside it.
    void empty_page_and_back_tag()
    {
        MainWindow window;
        window.show_empty_page();
        QCOMPARE(window.sections()->currentWidget(), window.startPage());
        QCOMPARE(window.backTag(), tag());
        window.set_views_setup_mode(true);
        window.show_empty_page();
        QCOMPARE(window.model()->current(), tag());
    }

    // Selecting and revealing elements through the search filter.
    void select_and_reveal()
    {
        fixture_server fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.server.error_text()));
        QString error;
        QVERIFY2(sign_in(fixture.server, QString(), true, error), qPrintable(error));
        MainWindow window;
        const QModelIndex yard = sidenavtest::find_name(*window.model(), QStringLiteral("Парковка"));
        QVERIFY(yard.isValid());
        const tag yard_tag = yard.data(sidenav_model::tag_role).value<tag>();
        const QModelIndex yard_row = window.proxy()->mapFromSource(yard);
        QVERIFY(!window.tree()->isExpanded(yard_row.parent()));
        window.reveal_tag(yard_tag);
        QVERIFY(window.tree()->isExpanded(yard_row.parent()));
        QCOMPARE(window.tree()->selectionModel()->selectedRows(), QModelIndexList{yard_row});

        const tag journal(node_tag::journal, 0);
        window.select_tag(journal);
        QCOMPARE(window.tree()->selectionModel()->selectedRows(),
                 QModelIndexList{window.proxy()->mapFromSource(window.model()->index_of(journal))});
        window.select_tag(tag(node_tag::cameras_dir, 123456));
        QVERIFY(window.tree()->selectionModel()->selectedRows().isEmpty());
    }

    // Dragging the splitter to the edge collapses the side panel and keeps the last width.
    void side_panel_state()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Wide enough for the journal page, whose grid alone takes 700 px (the show
        // restored the stored geometry).
        window.resize(1600, 900);
        QCoreApplication::processEvents();
        window.viewsSplitter()->setSizes({320, 1280});
        window.sync_sidenav_state();
        QCOMPARE(window.sideNavWidth(), 320);
        QVERIFY(!window.sideNavCollapsed());
        window.viewsSplitter()->setCollapsible(0, true);
        window.viewsSplitter()->setSizes({0, 1600});
        QCoreApplication::processEvents();
        window.sync_sidenav_state();
        QVERIFY(window.sideNavCollapsed());
        QCOMPARE(window.sideNavWidth(), 320);
    }
};

VELUNAR_TEST(main_window_test)
#include "test_main_window.moc"
