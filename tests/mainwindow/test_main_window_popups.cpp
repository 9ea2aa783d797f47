// The popup strip beside the main window's grid on a virtual display: the popups
// leave the top panel and the buttons of the cells free for the user's clicks.
#include "../app/startup/modal_answers.h"
#include "content_fixture.h"
#include "mainwindow_fixture.h"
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
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

using namespace contenttest;
using mainwindowtest::clear_registry;

namespace {

QString rect_text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class main_window_popups_test : public QObject
{
    Q_OBJECT

    server_fixture server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start({}), qPrintable(server.error));
        // The process's settings, which the window and its players read: the
        // account of the test server, its player buttons always shown.
        settings::manager* settings = settings::manager::instance();
        const settings::account account(server.server.address(), QStringLiteral("admin"),
                                        QStringLiteral("admin-pass"));
        settings->set_current_account(account);
        settings::user_settings user = settings->user_settings();
        user.common.always_show_player_buttons = true;
        settings->set_user_settings(account, user);
    }

    void cleanupTestCase() { clear_registry(); }

    // A camera alone in the grid of a window that fills the screen: its cell's bar
    // runs along the screen's bottom and its buttons sit at the right, in the corner
    // where a download's popup comes up. With that popup up, a real click on the
    // cell's "Скачать архив" (delivered to whichever window stands there) opens the
    // clip dialog, and the popup stays shown.
    void download_popup_leaves_the_cell_buttons_free()
    {
        MainWindow window;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        window.setGeometry(available);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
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
        // The bar folds its row to the cell's width once laid out.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const QRect button(download->mapToGlobal(QPoint(0, 0)), download->size());

        const QUuid id = downloads::manager::instance()->start_download(
            QUrl(server.server.address() + QStringLiteral("/files/missing.bin")), QString(), false, true, false);
        QVERIFY(!id.isNull());
        VPopupPanel* panel = window.popupPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->download_popup(id), testsupport::event_deadline_ms);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Where the strip stands in the corner of the screen it would cover the button.
        const QRect corner(available.right() + 1 - VPopupPanel::screen_margin - panel->width(),
                           available.bottom() + 1 - VPopupPanel::screen_margin - panel->height(), panel->width(),
                           panel->height());
        QVERIFY2(corner.intersects(button), qPrintable(rect_text(corner) + " / " + rect_text(button)));

        const QPoint at = button.center();
        QWindow* top = QGuiApplication::topLevelAt(at);
        QVERIFY(top);
        const QString strip = rect_text(panel->frameGeometry());
        startup_test::modal_answers answers({QStringLiteral("reject")});
        QTest::mouseMove(top, top->mapFromGlobal(at));
        QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(at));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(),
                                  qPrintable(QStringLiteral("no dialog: the click went to %1; strip %2, button %3")
                                                 .arg(top->objectName(), strip, rect_text(button))),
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

    server_fixture server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start({}), qPrintable(server.error));
        settings::manager* settings = settings::manager::instance();
        const settings::account account(server.server.address(), QStringLiteral("admin"),
                                        QStringLiteral("admin-pass"));
        settings->set_current_account(account);
        settings::user_settings user = settings->user_settings();
        user.common.always_show_player_buttons = true;
        settings->set_user_settings(account, user);
    }

    void cleanupTestCase() { clear_registry(); }

    // Four cameras in a 2 × 2 grid of a window that fills the screen (the test runs
    // at 1280×720, 1920×1080 and 1920×1080 at scale 1.5): with one, two and three
    // popups up the strip stays inside the available area, off the top panel and
    // every cell's shown buttons; with three up, a real click on the lower right
    // cell's download button opens the clip dialog.
    void popups_leave_the_panel_and_the_cells_free()
    {
        MainWindow window;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        window.setGeometry(available);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Camera 1, whose archive the test server holds, in the lower right cell.
        common::view view(common::view::from_camera(common::camera::ident(QString(), 2)));
        view.grid = common::view::grid_config(2, 2);
        view.fill_to_capacity();
        for (int i = 1; i < 4; ++i)
            view.set_camera(i, common::camera::ident(QString(), uint(i == 3 ? 1 : i + 2)));
        view.view_type = 1;
        view.name = QStringLiteral("Четыре");
        QVERIFY(window.open_in_main_grid(tag(node_tag::private_views_element, 8), view));
        QList<VGridPlayer*> players;
        window.mainGrid()->grid()->for_each_cell(false, [&players](VGridWidget* cell) {
            if (auto* player = qobject_cast<VGridPlayer*>(cell))
                players << player;
        });
        QCOMPARE(players.size(), 4);
        VGridPlayer* corner_cell = players.last();
        // The pointer over the cell, as the user's before a click.
        QTest::mouseMove(corner_cell, corner_cell->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(corner_cell->buttons()->isVisible(), testsupport::event_deadline_ms);
        auto* download = corner_cell->buttons()->findChild<QAbstractButton*>(QStringLiteral("download_btn"));
        QVERIFY(download);
        QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), testsupport::event_deadline_ms);
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }

        VPopupPanel* panel = window.popupPanel();
        const QRect top_panel(window.topPanel()->mapToGlobal(QPoint(0, 0)), window.topPanel()->size());
        QList<QUuid> ids;
        for (int count = 1; count <= 3; ++count) {
            const QUuid id = downloads::manager::instance()->start_download(
                QUrl(server.server.address() + QStringLiteral("/files/missing-%1.bin").arg(count)), QString(),
                false, true, false);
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
            bool covers_buttons = false;
            QList<QAbstractButton*> buttons;
            for (VGridPlayer* player : qAsConst(players))
                buttons += player->buttons()->findChildren<QAbstractButton*>();
            // The grid's timeline bar: its calendar, full-screen and journal buttons.
            for (VTimeline* bar : window.findChildren<VTimeline*>())
                buttons += bar->findChildren<QAbstractButton*>();
            for (QAbstractButton* button : qAsConst(buttons)) {
                const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
                if (button->isVisible() && strip.intersects(rect)) {
                    qWarning("%s over %s at %s", qPrintable(where), qPrintable(button->objectName()),
                             qPrintable(rect_text(rect)));
                    covers_buttons = true;
                }
            }
            QVERIFY(!covers_buttons);
        }

        const QRect button(download->mapToGlobal(QPoint(0, 0)), download->size());
        const QPoint at = button.center();
        QWindow* top = QGuiApplication::topLevelAt(at);
        QVERIFY(top);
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
            const QRect field(time->mapToGlobal(QPoint(0, 0)), time->size());
            drop_down = QStringLiteral("field %1, drop-down %2")
                            .arg(rect_text(field), shown ? rect_text(shown->frameGeometry()) : QStringLiteral("none"));
            under_field = shown && shown->frameGeometry().topLeft() == field.bottomLeft() + QPoint(0, 1);
            if (shown)
                shown->hide();
        });
        QTest::mouseMove(top, top->mapFromGlobal(at));
        QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFromGlobal(at));
        QTRY_VERIFY2_WITH_TIMEOUT(!answers.seen.isEmpty(),
                                  qPrintable(QStringLiteral("no dialog: the click went to %1; strip %2, button %3")
                                                 .arg(top->objectName(), rect_text(panel->frameGeometry()),
                                                      rect_text(button))),
                                  testsupport::event_deadline_ms);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VDownloadDialog"));
        qInfo().noquote() << drop_down;
        QVERIFY2(under_field, qPrintable(drop_down));
        for (const QUuid& id : qAsConst(ids))
            downloads::manager::instance()->cancel(id, true);
        panel->on_close_btn_clicked();
    }
};

VELUNAR_TEST(main_window_popups_test)
VELUNAR_TEST(main_window_popup_sizes_test)
#include "test_main_window_popups.moc"
