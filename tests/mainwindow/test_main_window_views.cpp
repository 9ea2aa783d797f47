#include "../sidenav/sidenav_fixture.h"
#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGrid.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/VTopPanel.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QShowEvent>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <memory>

using namespace contenttest;

namespace {

using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;

QImage icon_image(const QIcon& icon)
{
    return icon.pixmap(sidenav_model::icon_side, sidenav_model::icon_side).toImage();
}

// Shows a show event as the window system sends it when it restores a window.
void spontaneous_show(MainWindow& window)
{
    QShowEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    static_cast<QObject&>(window).event(&event);
}

} // namespace

// The saved views in the tree, the element shown at start and what a click on an
// element opens.
class main_window_views_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { clear_registry(); }

    void grid_icon_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("icon");
        QTest::newRow("one camera") << grid_view(1, "1", 1, 1) << ":svg/cam_view/grid1.svg";
        QTest::newRow("3x3") << grid_view(1, "3", 3, 3) << ":svg/cam_view/grid3.svg";
        QTest::newRow("10x10") << grid_view(1, "10", 10, 10) << ":svg/cam_view/grid8.svg";
        QTest::newRow("3x2") << grid_view(1, "32", 3, 2) << ":svg/cam_view/grid_merged.svg";
        QTest::newRow("merged span") << grid_view(1, "m", 3, 3, {}, {QJsonObject{{"origin", 0}, {"width", 2}, {"height", 2}}})
                                     << ":svg/cam_view/grid_merged.svg";
    }

    // A view's grid gives its element's icon; each icon is in the resources.
    void grid_icon()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, icon);
        common::view view;
        view.read(stored);
        QCOMPARE(MainWindow::view_grid_icon(view), icon);
        QVERIFY(QFile::exists(icon));
    }

    void views_in_the_tree_data()
    {
        QTest::addColumn<bool>("with_views");
        QTest::newRow("views") << true;
        QTest::newRow("no view") << false;
    }

    // The common and private views come from the user settings: a map among them is
    // left out, folders get the folder icon, grids their grid icon; with any view the
    // cameras root folds, without one it stays as the camera tree left it.
    void views_in_the_tree()
    {
        QFETCH(bool, with_views);
        sidenavtest::main_server server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY2(server.sign_in(true), qPrintable(server.error()));
        account_settings account;
        QJsonArray priv, pub;
        if (with_views) {
            priv = {grid_view(5, "Двор", 2, 2), grid_view(6, "Карта", 1, 1, {}, {}, 2),
                    folder("Папка", {grid_view(8, "Вложенный", 3, 2)})};
            pub = {grid_view(9, "Общий", 1, 1)};
        }
        QVERIFY(account.load(QJsonObject{{"views", views_section(priv, pub)}}));
        MainWindow window(environment_of(account.manager.get()));
        sidenav_model* model = window.model();

        const QModelIndex cameras_root = proxy_index(window, tag(node_tag::cameras, 0));
        QCOMPARE(window.tree()->isExpanded(cameras_root), !with_views);
        if (!with_views) {
            QCOMPARE(model->rowCount(model->private_views_index()), 0);
            return;
        }
        QCOMPARE(sidenavtest::child_names(*model, model->private_views_index()), (QStringList{"Двор", "Папка"}));
        QCOMPARE(sidenavtest::child_names(*model, model->common_views_index()), QStringList{"Общий"});
        QVERIFY(!model->contains(tag(node_tag::private_views_element, 6)));
        QVERIFY(model->contains(tag(node_tag::private_views_element, 8)));

        const auto icon_of = [&](const QModelIndex& index) {
            return icon_image(index.data(Qt::DecorationRole).value<QIcon>());
        };
        const auto tinted = [](const QString& path) { return icon_image(sidenav_model::make_icon(QIcon(path), true)); };
        const QModelIndex folder_index = sidenavtest::find_name(*model, "Папка");
        QCOMPARE(folder_index.data(sidenav_model::tag_role).value<tag>().type, node_tag::private_views_dir);
        QCOMPARE(icon_of(folder_index), tinted(":svg/sidenav/my_view_groups.svg"));
        QCOMPARE(icon_of(model->index_of(tag(node_tag::private_views_element, 5))), tinted(":svg/cam_view/grid2.svg"));
        QCOMPARE(icon_of(model->index_of(tag(node_tag::private_views_element, 8))),
                 tinted(":svg/cam_view/grid_merged.svg"));
        QCOMPARE(icon_of(model->index_of(tag(node_tag::common_views_element, 9))), tinted(":svg/cam_view/grid1.svg"));
    }

    // Two private views of one id (a hand-edited file): the first is shown and stays
    // reachable, the second is left out with a warning naming its tag.
    void repeated_view_id()
    {
        const qint64 mark = testsupport::journal_mark();
        account_settings account;
        QVERIFY(account.load(QJsonObject{
            {"views", views_section({grid_view(7, "Первый", 1, 1), grid_view(7, "Второй", 2, 2)},
                                    {grid_view(3, "Общий", 1, 1)}, tag(node_tag::private_views_element, 7))}}));
        MainWindow window(environment_of(account.manager.get()));
        sidenav_model* model = window.model();
        QCOMPARE(sidenavtest::child_names(*model, model->private_views_index()), QStringList{"Первый"});
        QCOMPARE(sidenavtest::child_names(*model, model->common_views_index()), QStringList{"Общий"});
        const QStringList warnings = journal_texts(mark, logs::message_level::warning);
        QVERIFY2(std::any_of(warnings.begin(), warnings.end(),
                             [](const QString& text) { return text.contains(QStringLiteral("7:7")); }),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
        window.show();
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        QCOMPARE(window.mainGrid()->title(), QStringLiteral("Первый"));
        model->remove_private_view_node(tag(node_tag::private_views_element, 7));
        QVERIFY(!model->contains(tag(node_tag::private_views_element, 7)));
        QCOMPARE(model->rowCount(model->private_views_index()), 0);
    }

    void remembered_element_data()
    {
        QTest::addColumn<tag>("remembered");
        QTest::addColumn<QString>("shown"); // the grid's title, or "" for the start page
        QTest::addColumn<QString>("then"); // "", "hide and show", "spontaneous"
        const tag view(node_tag::private_views_element, 5);
        QTest::newRow("view") << view << "Двор" << "";
        QTest::newRow("tag no longer held") << tag(node_tag::private_views_element, 99) << "" << "";
        QTest::newRow("zero tag") << tag() << "" << "";
        QTest::newRow("hidden and shown again") << view << "Двор" << "hide and show";
        QTest::newRow("spontaneous show") << view << "" << "spontaneous";
    }

    // Each show by the program opens the remembered element, selected in the tree; a
    // tag the tree does not hold leaves the start page; the window system's own
    // show (a restored window) changes nothing.
    void remembered_element()
    {
        QFETCH(tag, remembered);
        QFETCH(QString, shown);
        QFETCH(QString, then);
        account_settings account;
        QVERIFY(account.load(QJsonObject{
            {"views", views_section({grid_view(5, "Двор", 2, 2)}, {grid_view(6, "Общий", 1, 1)}, remembered)}}));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        if (!then.isEmpty()) {
            window.show_empty_page();
            if (then == QLatin1String("hide and show")) {
                window.hide();
                window.show();
            } else {
                spontaneous_show(window);
            }
        }
        if (shown.isEmpty()) {
            QCOMPARE(window.sections()->currentWidget(), window.startPage());
            return;
        }
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        QCOMPARE(window.mainGrid()->title(), shown);
        QCOMPARE(window.currentTag(), remembered);
        QCOMPARE(window.backTag(), remembered);
        const QModelIndexList rows = window.tree()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().data(sidenav_model::tag_role).value<tag>(), remembered);
    }

    void activation_data()
    {
        QTest::addColumn<QList<tag>>("clicks");
        QTest::addColumn<tag>("stored");  // "selected" of the user file afterwards
        QTest::addColumn<tag>("back");    // the element to go back to
        QTest::addColumn<bool>("grid");   // the main grid is shown
        QTest::addColumn<QStringList>("log"); // the camera records
        QTest::addColumn<bool>("back_shown");
        const tag view(node_tag::private_views_element, 5);
        const tag other(node_tag::common_views_element, 6);
        const tag first(node_tag::cameras_element, 101);
        const tag second(node_tag::cameras_element, 102);
        const tag no_camera(node_tag::cameras_element, 103);
        QTest::newRow("a view is remembered") << QList<tag>{other} << other << other << true << QStringList() << false;
        QTest::newRow("a camera is not") << QList<tag>{view, first} << view << view << true
                                         << QStringList{"Activating camera {s}/1"} << true;
        QTest::newRow("a camera after a camera") << QList<tag>{view, first, second} << view << view << true
                                                 << QStringList{"Activating camera {s}/1", "Activating camera {s}/2"} << true;
        QTest::newRow("camera number 0") << QList<tag>{no_camera} << tag() << tag() << false
                                         << QStringList{"Activating camera {s}/0"} << false;
    }

    // What a click shows and keeps: a view is remembered in the user file, a camera
    // is not; a camera keeps the view to go back to; a camera element without a
    // camera number only writes its record.
    void activation()
    {
        QFETCH(QList<tag>, clicks);
        QFETCH(tag, stored);
        QFETCH(tag, back);
        QFETCH(bool, grid);
        QFETCH(QStringList, log);
        QFETCH(bool, back_shown);
        const QString camera_server = QStringLiteral("{5b0c4e1e-0000-4000-8000-000000000001}");
        account_settings account;
        QVERIFY(account.load(
            QJsonObject{{"views", views_section({grid_view(5, "Двор", 2, 2)}, {grid_view(6, "Общий", 1, 1)})}}));
        MainWindow window(environment_of(account.manager.get()));
        sidenav_model* model = window.model();
        model->add_camera_server(7, QStringLiteral("Сервер"));
        model->add_cameras({sidenavtest::camera(101, camera_server, 1, "Первая"),
                            sidenavtest::camera(102, camera_server, 2, "Вторая"),
                            sidenavtest::camera(103, camera_server, 0, "Без номера")},
                           tag(node_tag::cameras_server, 7));
        window.show();
        QCOMPARE(window.sections()->currentWidget(), window.startPage());

        const qint64 mark = testsupport::journal_mark();
        for (const tag& t : clicks)
            window.onSideNavClicked(proxy_index(window, t));

        QCOMPARE(account.stored_selection(), stored);
        QCOMPARE(window.currentTag(), clicks.last());
        QCOMPARE(window.backTag(), back);
        QCOMPARE(!window.findChild<QToolButton*>(QStringLiteral("back_btn"))->isHidden(), back_shown);
        QCOMPARE(window.sections()->currentWidget(), grid ? static_cast<QWidget*>(window.mainGrid()) : window.startPage());
        QStringList camera_records;
        for (const QString& text : journal_texts(mark, logs::message_level::info)) {
            if (text.startsWith(QLatin1String("Activating camera")))
                camera_records << text;
        }
        QCOMPARE(camera_records, log.replaceInStrings(QStringLiteral("{s}"), camera_server));
        if (clicks.last().type == node_tag::cameras_element && grid) {
            const QString name = model->index_of(clicks.last()).data().toString();
            QCOMPARE(window.mainGrid()->title(), name);
            QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("section_name_btn"))->text().trimmed(), name);
        }
    }
};

VELUNAR_TEST(main_window_views_test)
#include "test_main_window_views.moc"
