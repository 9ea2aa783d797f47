// The popup strip beside the main window's grid on a virtual display: the popups
// leave the top panel and the buttons of the cells free for the user's clicks.
#include "../app/startup/modal_answers.h"
#include "mainwindow_fixture.h"
#include "screen_fixture.h"
#include "downloads/manager.h"
#include "events/VPopupDownload.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "archive/VTimeline.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

using namespace contenttest;
using mainwindowtest::clear_registry;
using screentest::global_rect;
using screentest::rect_text;

namespace {

// Four cameras in a 2 × 2 grid, camera 1 (whose archive the test server holds)
// in the lower right cell; the cells, that one last.
QList<VGridPlayer*> open_four(MainWindow& window)
{
    common::view view(common::view::from_camera(common::camera::ident(QString(), 2)));
    view.grid = common::view::grid_config(2, 2);
    view.fill_to_capacity();
    for (int i = 1; i < 4; ++i)
        view.set_camera(i, common::camera::ident(QString(), uint(i == 3 ? 1 : i + 2)));
    view.view_type = 1;
    view.name = QStringLiteral("Четыре");
    QList<VGridPlayer*> players;
    if (!window.open_in_main_grid(tag(node_tag::private_views_element, 8), view))
        return players;
    window.mainGrid()->grid()->for_each_cell(false, [&players](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            players << player;
    });
    return players;
}

// The shown buttons of the cells' bars and of the grid's timeline bar that the
// strip covers, one line each.
QStringList covered_buttons(MainWindow& window, const QList<VGridPlayer*>& players, const QRect& strip)
{
    QList<QAbstractButton*> buttons;
    for (VGridPlayer* player : players)
        buttons += player->buttons()->findChildren<QAbstractButton*>();
    for (VTimeline* bar : window.findChildren<VTimeline*>())
        buttons += bar->findChildren<QAbstractButton*>();
    QStringList covered;
    for (QAbstractButton* button : qAsConst(buttons)) {
        if (button->isVisible() && strip.intersects(global_rect(button)))
            covered << button->objectName() + " at " + rect_text(global_rect(button));
    }
    return covered;
}

QUuid start_download(const QString& address, int count)
{
    return downloads::manager::instance()->start_download(
        QUrl(address + QStringLiteral("/files/missing-%1.bin").arg(count)), QString(), false, true, false);
}

// Clicks at the global point and names the class of the popup that opens there and
// runs modally (the calendar; a menu the click chooses from is left alone), closed
// as a click beside it would; empty when none opens.
QString popup_opened_by_click(QPoint at)
{
    QString opened;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&opened] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && !qobject_cast<QMenu*>(popup)) {
            opened = QString::fromLatin1(popup->metaObject()->className());
            popup->close();
        }
    });
    answer.start(10);
    if (!screentest::click_at(at))
        return QString();
    QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, testsupport::event_deadline_ms);
    QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, testsupport::event_deadline_ms);
    return opened;
}

} // namespace

class main_window_popups_test : public QObject
{
    Q_OBJECT

    screentest::signed_in fixture;

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void cleanupTestCase() { clear_registry(); }

    // A camera alone in the grid of a window that fills the screen: its cell's bar
    // runs along the screen's bottom and its buttons sit at the right, in the corner
    // where a download's popup comes up. With that popup up, a real click on the
    // cell's "Скачать архив" (delivered to whichever window stands there) opens the
    // clip dialog, and the popup stays shown.
    void download_popup_leaves_the_cell_buttons_free()
    {
        MainWindow window;
        QVERIFY(screentest::show_over_screen(window));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        common::view view = common::view::from_camera(common::camera::ident(QString(), 1));
        view.view_type = 1;
        view.name = QStringLiteral("Вход");
        QVERIFY(window.open_in_main_grid(tag(node_tag::private_views_element, 7), view));
        VGridPlayer* player = nullptr;
        window.mainGrid()->grid()->for_each_cell(false, [&player](VGridWidget* cell) {
            if (!player)
                player = qobject_cast<VGridPlayer*>(cell);
        });
        QVERIFY(player);
        auto* download = player->buttons()->findChild<QAbstractButton*>(QStringLiteral("download_btn"));
        QVERIFY(download);
        QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), testsupport::event_deadline_ms);
        screentest::settle_layouts();
        const QRect button = global_rect(download);

        const QUuid id = downloads::manager::instance()->start_download(
            QUrl(fixture.server.server.address() + QStringLiteral("/files/missing.bin")), QString(), false, true,
            false);
        QVERIFY(!id.isNull());
        VPopupPanel* panel = window.popupPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->download_popup(id), testsupport::event_deadline_ms);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Where the strip stands in the corner of the screen it would cover the button.
        const QRect corner(available.right() + 1 - VPopupPanel::screen_margin - panel->width(),
                           available.bottom() + 1 - VPopupPanel::screen_margin - panel->height(), panel->width(),
                           panel->height());
        QVERIFY2(corner.intersects(button), qPrintable(rect_text(corner) + " / " + rect_text(button)));

        const QString strip = rect_text(panel->frameGeometry());
        startup_test::modal_answers answers({QStringLiteral("reject")});
        QVERIFY(screentest::click_at(button.center()));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(),
                                  qPrintable(QStringLiteral("no dialog: strip %1, button %2")
                                                 .arg(strip, rect_text(button))),
                                  testsupport::event_deadline_ms);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VDownloadDialog"));
        // The popup is still there, whole on the screen.
        QVERIFY(panel->isVisible() && panel->download_popup(id));
        QVERIFY2(available.contains(panel->frameGeometry()), qPrintable(rect_text(panel->frameGeometry())));
        downloads::manager::instance()->cancel(id, true);
    }

};

// The strip over a grid of four at each screen size (one process per class: a second
// main window of the same process opens its cells without their buttons).
class main_window_popup_sizes_test : public QObject
{
    Q_OBJECT

    screentest::signed_in fixture;

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void cleanupTestCase() { clear_registry(); }

    // Four cameras in a 2 × 2 grid of a window that fills the screen (the test runs
    // at 1280×720, 1920×1080 and 1920×1080 at scale 1.5): with one, two and three
    // popups up the strip stays inside the available area, off the top panel and
    // every cell's shown buttons, and a real click on the grid bar's calendar button
    // opens the calendar; with three up, a real click on the lower right cell's
    // download button opens the clip dialog.
    void popups_leave_the_panel_and_the_cells_free()
    {
        MainWindow window;
        QVERIFY(screentest::show_over_screen(window));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QList<VGridPlayer*> players = open_four(window);
        QCOMPARE(players.size(), 4);
        VGridPlayer* corner_cell = players.last();
        // The pointer over the cell, as the user's before a click.
        QTest::mouseMove(corner_cell, corner_cell->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(corner_cell->buttons()->isVisible(), testsupport::event_deadline_ms);
        auto* download = corner_cell->buttons()->findChild<QAbstractButton*>(QStringLiteral("download_btn"));
        QVERIFY(download);
        QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), testsupport::event_deadline_ms);
        auto* bar = window.mainGrid()->findChild<VTimeline*>();
        QVERIFY(bar);
        auto* calendar = bar->findChild<QAbstractButton*>(QStringLiteral("calendar_btn"));
        QVERIFY(calendar);
        QTRY_VERIFY_WITH_TIMEOUT(calendar->isVisible(), testsupport::event_deadline_ms);
        screentest::settle_layouts();

        VPopupPanel* panel = window.popupPanel();
        const QRect top_panel = global_rect(window.topPanel());
        QList<QUuid> ids;
        for (int count = 1; count <= 3; ++count) {
            const QUuid id = start_download(fixture.server.server.address(), count);
            QVERIFY(!id.isNull());
            ids << id;
            QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->shown_downloads().size() == count,
                                     testsupport::event_deadline_ms);
            QVERIFY(QTest::qWaitForWindowExposed(panel));
            QCoreApplication::processEvents();
            const QRect strip = panel->frameGeometry();
            const QString where = QStringLiteral("%1 popups: strip %2").arg(count).arg(rect_text(strip));
            QVERIFY2(available.contains(strip), qPrintable(where + " outside " + rect_text(available)));
            QVERIFY2(!strip.intersects(top_panel), qPrintable(where + " over the top panel " + rect_text(top_panel)));
            const QStringList covered = covered_buttons(window, players, strip);
            QVERIFY2(covered.isEmpty(), qPrintable(where + " over " + covered.join(", ")));

            // The calendar of the grid's bar, at the window's lower right, opens.
            const QRect calendar_rect = global_rect(calendar);
            QCOMPARE(popup_opened_by_click(calendar_rect.center()), QStringLiteral("SelectDateTimeDialog"));
        }

        const QRect button = global_rect(download);
        startup_test::modal_answers answers({QStringLiteral("reject")});
        // The clip dialog's time drop-down opens under its field.
        QString drop_down = QStringLiteral("no time field");
        bool under_field = false;
        answers.set_inspector([&](QWidget* dialog) {
            auto* time = dialog->findChild<QTimeEdit*>(QStringLiteral("time"));
            if (!time)
                return;
            QTest::mouseClick(time, Qt::LeftButton, Qt::NoModifier, QPoint(8, time->height() / 2));
            QWidget* shown = nullptr;
            QTest::qWaitFor([&] {
                for (QWidget* w : time->findChildren<QWidget*>())
                    if (w->isWindow() && w->isVisible())
                        shown = w;
                return shown != nullptr;
            }, testsupport::event_deadline_ms);
            const QRect field = global_rect(time);
            drop_down = QStringLiteral("field %1, drop-down %2")
                            .arg(rect_text(field), shown ? rect_text(shown->frameGeometry()) : QStringLiteral("none"));
            under_field = shown && shown->frameGeometry().topLeft() == field.bottomLeft() + QPoint(0, 1);
            if (shown)
                shown->hide();
        });
        QVERIFY(screentest::click_at(button.center()));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(),
                                  qPrintable(QStringLiteral("no dialog: strip %1, button %2")
                                                 .arg(rect_text(panel->frameGeometry()), rect_text(button))),
                                  testsupport::event_deadline_ms);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VDownloadDialog"));
        qInfo().noquote() << drop_down;
        QVERIFY2(under_field, qPrintable(drop_down));

        // Where the cell is large enough for its own timeline (1920×1080; not at
        // 1280×720, whose cells are under 500×300): its bar grows with the scale and
        // the playback controls, the strip steps off it, and the cell's calendar,
        // folded into its actions menu there, opens the calendar.
        auto* own_timeline = corner_cell->buttons()->findChild<QAbstractButton*>(QStringLiteral("timeline_btn"));
        QVERIFY(own_timeline);
        if (own_timeline->isVisible() && own_timeline->isEnabled()) {
            QVERIFY(screentest::click_at(global_rect(own_timeline).center()));
            QTRY_COMPARE_WITH_TIMEOUT(corner_cell->buttons()->mode(), 1, testsupport::event_deadline_ms);
            screentest::settle_layouts();
            QCoreApplication::processEvents();
            const QRect strip = panel->frameGeometry();
            const QString where = QStringLiteral("own timeline: strip %1").arg(rect_text(strip));
            qInfo().noquote() << where;
            const QStringList covered = covered_buttons(window, players, strip);
            QVERIFY2(covered.isEmpty(), qPrintable(where + " over " + covered.join(", ")));
            auto* actions = corner_cell->buttons()->findChild<QAbstractButton*>(QStringLiteral("actions_btn"));
            QVERIFY(actions && actions->isVisible());
            QVERIFY(screentest::click_at(global_rect(actions).center()));
            QMenu* menu = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())),
                                     testsupport::event_deadline_ms);
            QAction* entry = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Переход к дате"))
                    entry = action;
            }
            QVERIFY(entry);
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(entry).center());
            QCOMPARE(popup_opened_by_click(at), QStringLiteral("SelectDateTimeDialog"));
        } else {
            qInfo("own timeline not offered: cell %s", qPrintable(rect_text(global_rect(corner_cell))));
        }
        for (const QUuid& id : qAsConst(ids))
            downloads::manager::instance()->cancel(id, true);
        panel->on_close_btn_clicked();
    }
};

// A player bar that shows under the shown strip (a process of its own, as above).
class main_window_popup_bar_test : public QObject
{
    Q_OBJECT

    screentest::signed_in fixture;

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void cleanupTestCase() { clear_registry(); }

    // With the players' buttons shown only on the chosen cell, two popups come up
    // while no cell is chosen; then a click on the lower right cell shows its
    // buttons where the strip stood: the strip steps off them at once, and a real
    // click on the cell's download button opens the clip dialog.
    void strip_leaves_a_bar_shown_later()
    {
        settings::manager* settings = settings::manager::instance();
        const settings::user_settings before = settings->user_settings();
        settings::user_settings user = before;
        user.common.always_show_player_buttons = false;
        settings->set_user_settings(settings->current_account(), user);
        MainWindow window;
        QVERIFY(screentest::show_over_screen(window));
        const QList<VGridPlayer*> players = open_four(window);
        QCOMPARE(players.size(), 4);
        VGridPlayer* corner_cell = players.last();
        auto* download = corner_cell->buttons()->findChild<QAbstractButton*>(QStringLiteral("download_btn"));
        QVERIFY(download);
        screentest::settle_layouts();
        QVERIFY(!download->isVisible());

        VPopupPanel* panel = window.popupPanel();
        QList<QUuid> ids;
        for (int count = 1; count <= 2; ++count) {
            ids << start_download(fixture.server.server.address(), 10 + count);
            QVERIFY(!ids.last().isNull());
        }
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->shown_downloads().size() == 2,
                                 testsupport::event_deadline_ms);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QRect strip_before = panel->frameGeometry();

        // A click on the cell's upper left quarter, clear of the strip, chooses it.
        const QRect cell = global_rect(corner_cell);
        const QPoint pick = cell.topLeft() + QPoint(cell.width() / 4, cell.height() / 4);
        QVERIFY(!strip_before.contains(pick));
        QVERIFY(screentest::click_at(pick));
        QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), testsupport::event_deadline_ms);
        screentest::settle_layouts();
        const QRect strip = panel->frameGeometry();
        const QString where = QStringLiteral("strip %1 (before the click %2)")
                                  .arg(rect_text(strip), rect_text(strip_before));
        qInfo().noquote() << where;
        const QStringList covered = covered_buttons(window, players, strip);
        QVERIFY2(covered.isEmpty(), qPrintable(where + " over " + covered.join(", ")));
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(strip), qPrintable(where));

        startup_test::modal_answers answers({QStringLiteral("reject")});
        QVERIFY(screentest::click_at(global_rect(download).center()));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(), qPrintable("no dialog: " + where),
                                  testsupport::event_deadline_ms);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VDownloadDialog"));
        for (const QUuid& id : qAsConst(ids))
            downloads::manager::instance()->cancel(id, true);
        panel->on_close_btn_clicked();
        settings->set_user_settings(settings->current_account(), before);
    }
};

VELUNAR_TEST(main_window_popups_test)
VELUNAR_TEST(main_window_popup_sizes_test)
VELUNAR_TEST(main_window_popup_bar_test)
#include "test_main_window_popups.moc"
