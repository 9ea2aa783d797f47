// The main window of an account of 5 000 cameras in groups of a hundred, signed in
// as the login window does: the camera list is read and parsed on a thread of its
// own and the window is built in passes of the event loop. The tree, the journal's
// camera filter and the monitoring page's groups end up holding every camera once;
// a search text shows exactly the cameras whose names hold it.
#include "mainwindow_fixture.h"

#include "common/camera/ident.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEvents.h"
#include "mainwindow/MainWindow.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_model.h"
#include "sidenav/sidenav_proxy.h"
#include "widgets/VSearch.h"
#include "support/large_account.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QSet>
#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

constexpr int camera_count = 5000;
constexpr int group_size = 100;
constexpr int group_count = camera_count / group_size;

// The camera of a tree element (an invalid ident for any other element).
common::camera::ident camera_of(const QModelIndex& index)
{
    const QVariant data = index.data(sidenav_model::data_role);
    return data.canConvert<common::camera::ident>() ? data.value<common::camera::ident>() : common::camera::ident();
}

// The cameras the tree's proxy holds under the index, and whether each is shown (every
// row above it expanded).
struct found_cameras {
    QSet<uint> ids;
    int hidden = 0;
};

void collect_cameras(const MainWindow& window, const QModelIndex& parent, bool shown, found_cameras& found)
{
    const QAbstractItemModel* proxy = window.proxy();
    for (int row = 0; row < proxy->rowCount(parent); ++row) {
        const QModelIndex index = proxy->index(row, 0, parent);
        const common::camera::ident id = camera_of(index);
        if (id.is_valid()) {
            found.ids.insert(id.id);
            if (!shown)
                ++found.hidden;
        }
        collect_cameras(window, index, shown && window.tree()->isExpanded(index), found);
    }
}

found_cameras cameras_found(const MainWindow& window)
{
    found_cameras found;
    collect_cameras(window, QModelIndex(), true, found);
    return found;
}

} // namespace

class main_window_large_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;
    // The progress reports of the camera index stage: (item, count).
    QList<QPair<uint, quint64>> index_reports;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(testsupport::write_large_account(dir, camera_count, 60, &error), qPrintable(error));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        const auto progress = [this](db::server::progress_cbs::stage s, uint, uint item, quint64 count) {
            if (s == db::server::progress_cbs::stage::cameras_index)
                index_reports.append({item, count});
        };
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, progress, 60000),
                 qPrintable(error));
        db::events::manager::instance()->reload_event_subjects();
    }

    // A closed window empties the registry: the next one signs in again.
    void init()
    {
        if (db::servers::instance()->find(QString()))
            return;
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 60000),
                 qPrintable(error));
    }

    void cleanupTestCase() { mainwindowtest::clear_registry(); }

    // The list read aside arrives whole: every camera indexed, one report per camera.
    void camera_list_complete()
    {
        const db::server* main = db::servers::instance()->find(QString());
        QVERIFY(main);
        QVERIFY(!main->cameras_missing());
        QCOMPARE(main->cameras().size(), camera_count);
        QCOMPARE(main->camera_name(1), QStringLiteral("Камера 1"));
        QCOMPARE(main->camera_name(camera_count), QStringLiteral("Камера %1").arg(camera_count));
        QCOMPARE(index_reports.size(), camera_count + 2);
        QCOMPARE(index_reports.first(), qMakePair(0u, quint64(camera_count)));
        QCOMPARE(index_reports.at(camera_count), qMakePair(uint(camera_count), quint64(camera_count)));
    }

    // Every group under the server by name, each holding its hundred cameras; the
    // journal's filter checks every camera; the monitoring page gets every group.
    void every_camera_in_its_group()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const sidenav_model& model = *window.model();
        const QModelIndex server_row = model.index_of(tag(node_tag::cameras_server, 0));
        QVERIFY(server_row.isValid());

        QStringList expected_groups;
        for (int number = 1; number <= group_count; ++number)
            expected_groups << QStringLiteral("Группа %1").arg(number);
        std::sort(expected_groups.begin(), expected_groups.end());
        QStringList groups;
        QSet<uint> seen;
        QCOMPARE(model.rowCount(server_row), group_count);
        for (int row = 0; row < model.rowCount(server_row); ++row) {
            const QModelIndex group = model.index(row, 0, server_row);
            groups << group.data().toString();
            QCOMPARE(group.data(sidenav_model::tag_role).value<tag>().type, node_tag::cameras_dir);
            const int number = group.data().toString().section(QLatin1Char(' '), 1).toInt();
            QCOMPARE(model.rowCount(group), group_size);
            QStringList names;
            for (int child = 0; child < model.rowCount(group); ++child) {
                const QModelIndex camera = model.index(child, 0, group);
                const common::camera::ident id = camera_of(camera);
                QVERIFY2(id.is_valid() && id.server.isEmpty(), qPrintable(camera.data().toString()));
                QVERIFY2(int(id.id) > (number - 1) * group_size && int(id.id) <= number * group_size,
                         qPrintable(camera.data().toString()));
                QCOMPARE(camera.data().toString(), QStringLiteral("Камера %1").arg(id.id));
                QVERIFY(!seen.contains(id.id));
                seen.insert(id.id);
                names << camera.data().toString();
            }
            QStringList sorted = names;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(names, sorted);
        }
        QCOMPARE(groups, expected_groups);
        QCOMPARE(seen.size(), camera_count);

        QCOMPARE(window.journal()->checked_cameras().size(), camera_count);

        const common::camera::group screens = window.screens_camera_groups();
        QCOMPARE(screens.groups.size(), group_count);
        QVERIFY(screens.cameras.isEmpty());
        int listed = 0;
        for (const common::camera::group& g : screens.groups)
            listed += g.cameras.size();
        QCOMPARE(listed, camera_count);
    }

    void search_shows_every_match_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a few, in different groups") << "999";
        QTest::newRow("a run of digits") << "камера 25";
        QTest::newRow("every camera") << "КАМЕРА";
    }

    // Text typed into the top bar's search: the tree holds exactly the cameras whose
    // names contain it and shows every one of them. The rows open from the top, a
    // part at once and the rest in the next passes of the event loop; clearing the
    // text folds the tree again.
    void search_shows_every_match()
    {
        QFETCH(QString, text);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* search = window.findChild<VSearch*>(QStringLiteral("search"));
        QVERIFY(search);
        auto* input = search->findChild<QLineEdit*>(QStringLiteral("input"));
        QVERIFY(input);

        QSet<uint> expected;
        for (uint id = 1; id <= uint(camera_count); ++id) {
            if (QStringLiteral("Камера %1").arg(id).contains(text, Qt::CaseInsensitive))
                expected.insert(id);
        }
        QVERIFY(!expected.isEmpty());
        input->setText(text);
        QCOMPARE(cameras_found(window).ids, expected);
        const QModelIndex server_row = window.proxy()->mapFromSource(window.model()->index_of(tag(node_tag::cameras_server, 0)));
        QVERIFY(window.tree()->isExpanded(server_row));
        const QModelIndex first_group = window.proxy()->index(0, 0, server_row);
        QVERIFY(window.tree()->isExpanded(first_group));
        if (expected.size() == camera_count) {
            // More rows than one part opens: the last groups wait for a later pass.
            const QModelIndex last_group = window.proxy()->index(window.proxy()->rowCount(server_row) - 1, 0, server_row);
            QVERIFY(!window.tree()->isExpanded(last_group));
        }
        QTRY_COMPARE(cameras_found(window).hidden, 0);
        QCOMPARE(cameras_found(window).ids, expected);

        input->clear();
        const found_cameras all = cameras_found(window);
        QCOMPARE(all.ids.size(), camera_count);
        QCOMPARE(all.hidden, camera_count);
        QVERIFY(!window.tree()->isExpanded(first_group));
        // Nothing opens them again later.
        QTest::qWait(100);
        QCOMPARE(cameras_found(window).hidden, camera_count);
    }
};

VELUNAR_TEST(main_window_large_test)
#include "test_main_window_large.moc"
