// A grid window going full screen on a screen narrower than its timeline's minimum
// width, on a virtual X display.
#include "archive/VTimeline.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "support/test_support.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>

class grid_narrow_screen_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // The full-screen window takes the whole screen, not the timeline's 700 px.
    void full_screen_fits_the_screen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.width() < 700, "the screen must be narrower than the timeline");
        VGrid grid;
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(2, 2);
        view.cells = {common::view::cell(), common::view::cell(), common::view::cell(), common::view::cell()};
        view.count = 4;
        grid.open_view(sidenav_tags::tag_compound(sidenav_tags::node_tag::common_views_element, 12), view,
                       QDateTime());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(grid.grid()->timeline_bar()->isVisibleTo(grid.grid()));
        grid.set_fullscreen(true);
        QWidget* window = grid.parent_window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->geometry(), screen);
        QVERIFY(!grid.grid()->timeline_bar()->isVisibleTo(grid.grid()));
        grid.set_fullscreen(false);
    }
};

VELUNAR_TEST(grid_narrow_screen_test)
#include "test_grid_narrow_screen.moc"
