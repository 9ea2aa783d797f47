#include "../db/db_fixture.h"
#include "../grid/recorded_opens.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "displays/VScreens.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"
#include "widgets/VFlashingToolButton.h"
#include "widgets/VPagination.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>

using common::camera::ident;
using common::camera::ident_list;

namespace {

ident camera(uint id)
{
    return ident(QString(), id);
}

common::camera::group group_of(int id, int level, const QString& name, const QList<uint>& cameras,
                               const QList<common::camera::group>& children = {})
{
    common::camera::group g;
    g.id = id;
    g.level = level;
    g.name = name;
    for (uint c : cameras)
        g.cameras << camera(c);
    g.groups = children;
    return g;
}

// Cameras 1..n in one group under the root.
common::camera::group flat_tree(int n)
{
    QList<uint> ids;
    for (int i = 1; i <= n; ++i)
        ids << uint(i);
    return group_of(0, 0, QString(), {}, {group_of(1, 0, QStringLiteral("Все"), ids)});
}

// A window over a settings folder of its own and a registry of its own, whose
// main server is the test server when one is started; its grid's players read no
// stream.
struct screens_fixture {
    dbtest::server_over_fixture server;
    std::unique_ptr<dbtest::settings_place> place;
    utils::manual_clock clock;
    std::unique_ptr<db::servers> registry;
    db::server lookup_server{QString()};
    std::unique_ptr<VScreens> screens;

    // With unavailable cameras, the test server (cameras 1 to 8) is the main server.
    bool start(const QList<int>& unavailable = {}, bool with_server = false)
    {
        QString address = dbtest::silent_address();
        if (with_server) {
            dbtest::fixture files;
            files.cameras = dbtest::numbered_cameras(8);
            files.unavailable = dbtest::unavailable_entries(unavailable);
            if (!server.start(files))
                return false;
            address = server.address();
        }
        place = std::make_unique<dbtest::settings_place>(dbtest::op_account(address));
        registry = std::make_unique<db::servers>(place->manager.get(), &clock);
        if (with_server && !dbtest::add_op(*registry, QString(), address))
            return false;
        screens = std::make_unique<VScreens>(nullptr, place->manager.get(), registry.get());
        screens->resize(1280, 800);
        VGridView* grid = screens->grid();
        grid->set_server_lookup([this](const ident&) { return &lookup_server; });
        grid->set_player_thread_factory([](const ident& c, QLabel*) { return new grid_test::idle_thread(c); });
        return place->loaded;
    }

    // Re-reads the unavailable cameras from the test server until the registry has them.
    bool check(const ident_list& expected)
    {
        registry->check_unavailable(nullptr);
        return QTest::qWaitFor([&] { return registry->unavailable_cameras() == expected; }, testsupport::event_deadline_ms);
    }

    void save(qint64 width, qint64 height, int sort_mode)
    {
        settings::user_settings next = place->manager->user_settings();
        next.screens.width = width;
        next.screens.height = height;
        next.screens.sort_mode = sort_mode;
        place->manager->set_user_settings(place->manager->current_account(), next);
    }

    settings::user_settings saved() const { return place->manager->user_settings(); }
    VScreensPanel* panel() const { return screens->panel(); }
    QComboBox* box(const char* name) const { return panel()->findChild<QComboBox*>(QLatin1String(name)); }
    common::view view() const { return screens->grid()->view(); }
    uint shown_page() const { return panel()->findChild<VPagination*>(QStringLiteral("page"))->current_page(); }

    // The cameras of the shown page, 0 for an empty cell.
    QList<uint> page() const
    {
        QList<uint> ids;
        for (const common::view::cell& cell : view().cells)
            ids << cell.camera.id;
        return ids;
    }
};

QList<uint> ids_of(const ident_list& cameras)
{
    QList<uint> ids;
    for (const ident& c : cameras)
        ids << c.id;
    return ids;
}

} // namespace

class screens_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(db::servers::instance());
        qRegisterMetaType<common::camera::ident>("common::camera::ident");
    }

    // A, B, C, D are cameras 1 to 4; B and D are unavailable.
    void sorting_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<uint>>("order");
        QTest::newRow("available first") << 0 << QList<uint>{1, 3, 2, 4};
        QTest::newRow("available last") << 1 << QList<uint>{4, 2, 1, 3};
        QTest::newRow("available only") << 2 << QList<uint>{1, 3};
        QTest::newRow("default") << 3 << QList<uint>{1, 2, 3, 4};
        QTest::newRow("5 read as available last") << 5 << QList<uint>{4, 2, 1, 3};
        QTest::newRow("-2 read as available last") << -2 << QList<uint>{4, 2, 1, 3};
    }

    void sorting()
    {
        QFETCH(int, mode);
        QFETCH(QList<uint>, order);
        screens_fixture f;
        QVERIFY2(f.start({2, 4}, true), qPrintable(f.server.error_text()));
        QVERIFY(f.check({camera(2), camera(4)}));
        f.save(2, 2, mode);
        f.screens->setDirectory(group_of(0, 0, QString(), {}, {group_of(1, 0, "AB", {1, 2}), group_of(2, 0, "CD", {3, 4})}));
        f.screens->restoreSettings();
        QCOMPARE(ids_of(f.screens->page_cameras()), order);
        const int shown = mode >= 0 && mode <= 3 ? mode : 1;
        QCOMPARE(f.box("sort")->currentIndex(), shown);
    }

    // A camera of two groups comes once, at its first group; the root's own last.
    void cameras_in_walk_order()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(2, 2, 3);
        f.screens->setDirectory(group_of(0, 0, QString(), {9},
                                         {group_of(1, 0, "A", {3}, {group_of(2, 1, "A1", {1, 5})}),
                                          group_of(3, 0, "B", {5, 2})}));
        f.screens->restoreSettings();
        QCOMPARE(ids_of(f.screens->page_cameras()), (QList<uint>{1, 5, 3, 2, 9}));
        f.box("group")->setCurrentIndex(3);
        QCOMPARE(ids_of(f.screens->page_cameras()), (QList<uint>{5, 2}));
        QCOMPARE(f.page(), (QList<uint>{5, 2, 0, 0}));
    }

    void pages_of_a_grid()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(2, 2, 3);
        f.screens->setDirectory(flat_tree(7));
        QVERIFY(f.view().cells.isEmpty());
        f.screens->show();
        QCOMPARE(f.page(), (QList<uint>{1, 2, 3, 4}));
        QCOMPARE(f.view().grid_size(), QSize(2, 2));
        QVERIFY(f.view().cells.at(0).camera.data.light);
        f.panel()->setPage(1);
        QCOMPARE(f.page(), (QList<uint>{5, 6, 7, 0}));
        const common::view::cell empty = f.view().cells.at(3);
        QCOMPARE(empty.key, storage::entry_key(QString(), storage::camera, 0));
        QCOMPARE(empty.camera.server, QString());
        QVERIFY(empty.camera.data == common::camera::data());

        f.box("grid")->setCurrentText(QStringLiteral("1 камера"));
        QCOMPARE(f.page(), (QList<uint>{1}));
        QVERIFY(!f.view().cells.at(0).camera.data.light);
    }

    void saved_grid_that_is_no_preset()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(3, 3, 3);
        f.screens->setDirectory(flat_tree(4));
        f.screens->restoreSettings();
        f.save(7, 1, 3);
        f.screens->restoreSettings();
        QCOMPARE(f.view().grid_size(), QSize(3, 3));
        QCOMPARE(f.box("grid")->currentText(), QStringLiteral("3×3"));
    }

    void new_grid_opens_the_first_page()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(2, 2, 3);
        f.screens->setDirectory(flat_tree(12));
        f.screens->restoreSettings();
        f.panel()->setPage(2);
        QCOMPARE(f.page(), (QList<uint>{9, 10, 11, 12}));
        f.box("grid")->setCurrentText(QStringLiteral("3×3"));
        QCOMPARE(f.page(), (QList<uint>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(f.shown_page(), 0u);
        auto* row = f.panel()->findChild<QGridLayout*>(QStringLiteral("page_btn_layout"));
        auto* first = qobject_cast<QPushButton*>(row->itemAtPosition(0, 0)->widget());
        QVERIFY(first->isChecked());
        QCOMPARE(f.saved().screens.width, qint64(3));
        QCOMPARE(f.saved().screens.height, qint64(3));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("grid_after");
        QTest::addColumn<uint>("page_after");
        QTest::newRow("5 of three pages") << "2×2" << int(Qt::Key_5) << 0 << "2×2" << 0u;
        QTest::newRow("2") << "2×2" << int(Qt::Key_2) << 0 << "2×2" << 1u;
        QTest::newRow("Shift+Up at 6×6") << "6×6" << int(Qt::Key_Up) << int(Qt::ShiftModifier) << "6×6" << 0u;
        QTest::newRow("Shift+Down at one") << "1 камера" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "1 камера"
                                           << 0u;
        QTest::newRow("Shift+Down at 5×5") << "5×5" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "4×4" << 0u;
        QTest::newRow("Up alone") << "2×2" << int(Qt::Key_Up) << 0 << "2×2" << 0u;
    }

    void keys()
    {
        QFETCH(QString, grid);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, grid_after);
        QFETCH(uint, page_after);
        screens_fixture f;
        QVERIFY(f.start());
        f.screens->setDirectory(flat_tree(12));
        f.screens->restoreSettings();
        f.box("grid")->setCurrentText(grid);
        QTest::keyClick(f.screens.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.box("grid")->currentText(), grid_after);
        QCOMPARE(f.shown_page(), page_after);
        if (grid != grid_after) {
            QCOMPARE(f.saved().screens.width, qint64(4));
            QCOMPARE(f.saved().screens.height, qint64(4));
        }
    }

    // A key on the grid moves the page once and still reaches the grid.
    void keys_on_the_grid()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(1, 1, 3);
        f.screens->setDirectory(flat_tree(6));
        f.screens->restoreSettings();
        struct recorder : QObject {
            int keys = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                keys += e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Up;
                return false;
            }
        } seen;
        f.screens->grid()->installEventFilter(&seen);
        QTest::keyClick(f.screens->grid(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(f.box("grid")->currentText(), QStringLiteral("2×2"));
        QCOMPARE(seen.keys, 1);
        QTest::keyClick(f.screens->grid(), Qt::Key_2);
        QCOMPARE(f.shown_page(), 1u);
    }

    void availability_changes()
    {
        screens_fixture f;
        QVERIFY2(f.start({2}, true), qPrintable(f.server.error_text()));
        QVERIFY(f.check({camera(2)}));
        f.save(2, 2, 0);
        f.screens->setDirectory(flat_tree(4));
        f.screens->restoreSettings();
        QCOMPARE(f.page(), (QList<uint>{1, 3, 4, 2}));

        QVERIFY(f.server.server().set_unavailable_cameras(dbtest::unavailable_entries({3})));
        QVERIFY(f.check({camera(3)}));
        QCOMPARE(f.page(), (QList<uint>{1, 2, 4, 3}));

        // The same list again opens nothing: the view closed by hand stays closed.
        f.screens->grid()->close_view();
        const int asked = f.server.count(QStringLiteral("/api/GetUnavailableCameras"));
        QVERIFY(f.check({camera(3)}));
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count(QStringLiteral("/api/GetUnavailableCameras")), asked + 1,
                                  testsupport::event_deadline_ms);
        QCOMPARE(f.page(), (QList<uint>{0}));
    }

    void grid_stops_switching_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::newRow("buttons") << "buttons";
        QTest::newRow("menu") << "menu";
        QTest::newRow("paused") << "paused";
        QTest::newRow("offline") << "offline";
        QTest::newRow("download") << "download";
    }

    void grid_stops_switching()
    {
        QFETCH(QString, signal);
        screens_fixture f;
        QVERIFY(f.start());
        f.screens->setDirectory(flat_tree(8));
        f.screens->restoreSettings();
        QSignalSpy download(f.screens.get(), &VScreens::video_download_requested);
        auto* button = f.panel()->findChild<VFlashingToolButton*>(QStringLiteral("autoswitch_btn"));
        f.panel()->setAutoswitch(true);
        QVERIFY(f.panel()->isAutoswitchActive());
        VGridView* grid = f.screens->grid();
        const QDateTime when(QDate(2024, 3, 1), QTime(10, 0));
        if (signal == "buttons")
            emit grid->buttons_interacted();
        else if (signal == "menu")
            emit grid->menu_triggered();
        else if (signal == "paused")
            emit grid->paused(true);
        else if (signal == "offline")
            emit grid->switched_offline();
        else
            emit grid->video_download_requested(camera(3), when, 30);
        QVERIFY(!f.panel()->isAutoswitchActive());
        QVERIFY(!button->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(button->property("warning").toBool(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!button->property("warning").toBool(), testsupport::event_deadline_ms);
        if (signal == "download") {
            QCOMPARE(download.size(), 1);
            QCOMPARE(download.at(0).at(0).value<ident>(), camera(3));
            QCOMPARE(download.at(0).at(1).toDateTime(), when);
            QCOMPARE(download.at(0).at(2).toUInt(), 30u);
        }
        QCOMPARE(button->isEnabled(), signal != "paused");
    }

    void focus_disables_switching()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.screens->setDirectory(flat_tree(8));
        f.screens->restoreSettings();
        QSignalSpy focused(f.screens.get(), &VScreens::camera_focused);
        auto* button = f.panel()->findChild<VFlashingToolButton*>(QStringLiteral("autoswitch_btn"));
        f.panel()->setAutoswitch(true);
        emit f.screens->grid()->camera_focused(0, camera(1));
        QVERIFY(!f.panel()->isAutoswitchActive());
        QVERIFY(!button->isEnabled());
        emit f.screens->grid()->camera_unfocused(0, camera(1));
        QVERIFY(button->isEnabled());
        QCOMPARE(focused.size(), 2);
        QCOMPARE(focused.at(0).at(0).toBool(), true);
        QCOMPARE(focused.at(1).at(0).toBool(), false);
    }

    // Hidden outside full screen the grid's view closes; full screen keeps it open,
    // and leaving full screen while hidden closes it.
    void hiding_closes_the_view()
    {
        screens_fixture f;
        QVERIFY(f.start());
        f.save(2, 2, 3);
        f.screens->setDirectory(flat_tree(4));
        f.screens->show();
        QCOMPARE(f.page(), (QList<uint>{1, 2, 3, 4}));
        f.screens->hide();
        QCOMPARE(f.page(), (QList<uint>{0}));

        f.screens->show();
        QCOMPARE(f.page(), (QList<uint>{1, 2, 3, 4}));
        f.screens->set_fullscreen(true);
        QCOMPARE(f.page(), (QList<uint>{1, 2, 3, 4}));
        f.screens->hide();
        f.screens->set_fullscreen(false);
        QCOMPARE(f.page(), (QList<uint>{0}));
    }
};

VELUNAR_TEST(screens_test)
#include "test_screens.moc"
