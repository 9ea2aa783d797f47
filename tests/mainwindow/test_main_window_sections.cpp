#include "grid/VGridWidget.h"
#include "grid/VGridView.h"
#include "../sidenav/sidenav_fixture.h"
#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/utils/desktop.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "displays/VScreens.h"
#include "displays/scheduler.h"
#include "downloads/VDownloads.h"
#include "events/VEvents.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/notify.h"
#include "settings/screen_fit.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/dialog_scope.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

using namespace contenttest;
using mainwindowtest::clear_registry;

namespace {

bool sections_back_shown(MainWindow& window)
{
    // In the frameless chrome the button sits in the window's title bar.
    auto* back = window.findChild<QToolButton*>(QStringLiteral("back_btn"));
    return back && !back->isHidden();
}

struct sections_fixture {
    server_fixture server;
    account_settings account;
    utils::manual_clock clock;

    // The main server and an account with a private view 17 of cameras 1 and 2,
    // the given interface section and, when asked, the monitoring section hidden.
    bool start(const QJsonObject& ui = {}, bool monitoring_hidden = false)
    {
        return start_with_app(ui, monitoring_hidden ? QStringLiteral("monitoring_hidden") : QString())
               && account.manager->app_settings().monitoring_hidden == monitoring_hidden;
    }

    // As start, with the application file's flag of that name set to the value.
    bool start_with_app(const QJsonObject& ui, const QString& app_flag, bool value = true)
    {
        if (!server.start({}))
            return false;
        const QJsonObject views{{"priv", QJsonArray{grid_view(17, "Личный", 2, 2, {1, 2})}},
                                {"pub", QJsonArray()},
                                {"templates", QJsonArray()}};
        QJsonObject sections{{"views", views}};
        if (!ui.isEmpty())
            sections.insert("ui", ui);
        if (!account.load(sections, false))
            return false;
        if (app_flag.isEmpty())
            return true;
        const QString path = account.dir.file(QStringLiteral("app/velunar.app.json"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject app = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        sidenavtest::set_everywhere(app, app_flag, value);
        if (!account.dir.write(QStringLiteral("app/velunar.app.json"), QJsonDocument(app).toJson()))
            return false;
        return account.load(sections, false);
    }
    MainWindow::environment env() { return environment_of(account.manager.get(), &clock); }
};

QJsonObject ui_section(const QRect& rect, bool maximized, bool collapsed, int width)
{
    return QJsonObject{
        {"geometry", QJsonObject{{"main_window", QJsonObject{{"rect", QJsonObject{{"x", rect.x()},
                                                                                  {"y", rect.y()},
                                                                                  {"width", rect.width()},
                                                                                  {"height", rect.height()}}},
                                                             {"maximized", maximized}}}}},
        {"sidenav", QJsonObject{{"collapsed", collapsed}, {"width", width}}}};
}

} // namespace

// Sections and navigation, and the window's own events: journal requests and the
// back button, the download manager page, the side panel's folding and search,
// popups; the show that restores the window, moving, resizing, closing and the
// settings changes.
class main_window_sections_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { clear_registry(); }

    void bookmark_journal_and_back_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::newRow("the view shown") << false;
        QTest::newRow("a camera in focus mode") << true;
    }

    // A bookmark request filters the journal to the cameras and the bookmarks,
    // leaving focus mode, and Back reopens the view that was shown.
    void bookmark_journal_and_back()
    {
        QFETCH(bool, focus);
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        const tag view(node_tag::private_views_element, 17);
        window.activate_tag(view);
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        VGridView* grid = window.mainGrid()->grid();
        if (focus) {
            const QList<VGridWidget*> cells = grid->findChildren<VGridWidget*>();
            QVERIFY(!cells.isEmpty());
            grid->enter_focus_mode(cells.first());
            QVERIFY(grid->in_focus_mode());
        }
        const common::camera::ident camera(QString(), 1);
        window.s_grid_bookmark_journal_requested({camera});
        QVERIFY(!grid->in_focus_mode());
        QCOMPARE(window.sections()->currentWidget(), window.journal());
        QCOMPARE(window.journal()->current_filter().subjects, QList<int>{215});
        QCOMPARE(window.journal()->current_filter().cameras.value(QString()), common::camera::ident_list{camera});
        QCOMPARE(window.backTarget(), int(MainWindow::back_main_grid));
        QVERIFY(sections_back_shown(window));
        window.p_top_panel_back();
        QVERIFY(!sections_back_shown(window));
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        QCOMPARE(window.mainGrid()->shown_tag(), view);

        // Without cameras nothing changes.
        window.s_grid_bookmark_journal_requested({});
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
    }

    // The download manager opened from the journal returns there with Back.
    void downloads_back_to_journal()
    {
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        window.onEventsClicked();
        QCOMPARE(window.sections()->currentWidget(), window.journal());
        window.p_top_panel_open_download_manager();
        QCOMPARE(window.sections()->currentWidget(), window.downloadsPage());
        QCOMPARE(window.backTarget(), int(MainWindow::back_journal));
        QVERIFY(sections_back_shown(window));
        window.p_top_panel_back();
        QCOMPARE(window.sections()->currentWidget(), window.journal());
        QCOMPARE(window.currentTag(), tag(node_tag::journal, 0));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches"); // the view "Личный (1)." is left
        QTest::newRow("full stop") << "." << true;
        QTest::newRow("parenthesis") << "(" << true;
        QTest::newRow("any character") << "Л.чный" << false;
        QTest::newRow("case") << "личный (1" << true;
    }

    // The search text matches literally and case-insensitively; clearing it folds
    // the tree and reveals the element shown.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        const tag view(node_tag::private_views_element, 17);
        window.model()->rename(view, QStringLiteral("Личный (1)."));
        window.activate_tag(view);
        window.p_top_panel_search_changed(text);
        QCOMPARE(proxy_index(window, view).isValid(), matches);
        window.p_top_panel_search_changed(QString());
        const QModelIndex shown = proxy_index(window, view);
        QVERIFY(shown.isValid());
        QVERIFY(window.tree()->isExpanded(shown.parent()));
        QVERIFY(window.tree()->selectionModel()->isSelected(shown));
    }

    // The section button folds the side panel and brings it back at its width.
    void section_button_twice()
    {
        sections_fixture fixture;
        // Wide enough for the journal page, whose grid alone takes 700 px.
        QVERIFY2(fixture.start(ui_section(QRect(0, 0, 1600, 900), false, false, 260)), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        window.viewsSplitter()->setSizes({320, window.width() - 320});
        window.p_spitter_splitterMoved(320, 1);
        QCOMPARE(window.sideNavWidth(), 320);
        window.p_top_panel_section_clicked();
        QVERIFY(window.sideNavCollapsed());
        QCOMPARE(window.viewsSplitter()->sizes().value(0), 0);
        window.p_top_panel_section_clicked();
        QVERIFY(!window.sideNavCollapsed());
        QCOMPARE(window.viewsSplitter()->sizes().value(0), 320);
    }

    // The side panel widens (up to its largest width) when a shown name of the tree
    // needs more room; once the user moved the splitter, the width stays theirs.
    void side_panel_follows_the_names()
    {
        sections_fixture fixture;
        QVERIFY2(fixture.start(ui_section(QRect(0, 0, 1600, 900), false, false, 260)), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const tag view(node_tag::private_views_element, 17);
        const QModelIndex shown = proxy_index(window, view);
        QVERIFY(shown.isValid());
        window.tree()->expand(shown.parent());
        QCoreApplication::processEvents();
        QCOMPARE(window.sideNavWidth(), 260);
        const auto fits = [&] {
            const QModelIndex row = proxy_index(window, view);
            const QString name = row.data(Qt::DisplayRole).toString();
            return QFontMetricsF(window.tree()->font()).horizontalAdvance(name) <= window.tree()->name_rect(row).width();
        };
        QVERIFY(fits());

        const QModelIndex source = window.model()->index_of(view);
        QVERIFY(window.model()->setData(source, QStringLiteral("Переговорная на третьем этаже"), Qt::DisplayRole));
        QTRY_VERIFY(window.sideNavWidth() > 260 && fits());
        QVERIFY(window.sideNavWidth() <= MainWindow::max_sidenav_width);
        QCOMPARE(window.viewsSplitter()->sizes().value(0), window.sideNavWidth());

        // The user narrows the panel: a longer name later leaves it so (elided).
        window.viewsSplitter()->setSizes({280, window.width() - 280});
        window.p_spitter_splitterMoved(280, 1);
        QVERIFY(window.model()->setData(source, QStringLiteral("Переговорная на третьем этаже, восточное крыло"),
                                        Qt::DisplayRole));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(window.sideNavWidth(), 280);
        QVERIFY(!fits());
    }

    // A popup click on the minimised window restores it and opens the journal.
    void popup_click_restores()
    {
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        // The event is opened last: its box (the event is not cached) finds the
        // window restored and the journal shown.
        bool minimized_at_open = true;
        QWidget* page_at_open = nullptr;
        widgets::dialog_runners runners;
        runners.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString&, QMessageBox::StandardButtons,
                              QMessageBox::StandardButton) {
            minimized_at_open = window.windowState().testFlag(Qt::WindowMinimized);
            page_at_open = window.sections()->currentWidget();
            return QMessageBox::Ok;
        };
        testsupport::dialog_scope scope(runners);
        window.s_popup_clicked(db::events::ident{QString(), 7});
        QVERIFY(!minimized_at_open);
        QCOMPARE(page_at_open, static_cast<QWidget*>(window.journal()));
        QVERIFY(!window.windowState().testFlag(Qt::WindowMinimized));
        QCOMPARE(window.sections()->currentWidget(), window.journal());
        QCOMPARE(window.currentTag(), tag(node_tag::journal, 0));
    }

    // With monitoring hidden, a floating monitoring window's focus sets the target
    // 1; Back then only hides the button.
    void back_without_monitoring()
    {
        sections_fixture fixture;
        QVERIFY2(fixture.start({}, true), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        QVERIFY(!window.screensPage());
        auto* floating = dynamic_cast<VScreens*>(window.open_floating_window(tag(node_tag::monitoring, 0), false, nullptr));
        QVERIFY(floating);
        emit floating->camera_focused(true);
        QCOMPARE(window.backTarget(), int(MainWindow::back_monitoring));
        QVERIFY(sections_back_shown(window));
        window.p_top_panel_back();
        QVERIFY(!sections_back_shown(window));
        floating->window()->close();
    }

    void shows_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("kept");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect inside(screen.topLeft() + QPoint(20, 30), QSize(screen.width() - 40, screen.height() - 60));
        QTest::newRow("on a screen") << inside << false << false << true;
        QTest::newRow("off to the right") << inside.translated(screen.width() + 5000, 0) << false << false << false;
        QTest::newRow("huge negative") << QRect(-32767, 0, inside.width(), inside.height()) << false << false << false;
        QTest::newRow("over the edge") << inside.translated(inside.width() / 2, 0) << false << false << false;
        QTest::newRow("maximised") << inside << true << false << false;
        QTest::newRow("collapsed") << inside << false << true << true;
        // What an older run stored on a display without a window manager.
        QTest::newRow("no size") << QRect(0, 0, -1, -1) << false << false << false;
        QTest::newRow("zero size") << QRect(10, 10, 0, 0) << false << false << false;
        QTest::newRow("below the minimum") << QRect(30, 40, 200, 150) << false << false << false;
    }

    // Each show by the program restores the geometry and the side panel, wholly on
    // the screen; popups start with the first show; the window system's own show
    // does nothing.
    void shows()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, maximized);
        QFETCH(bool, collapsed);
        QFETCH(bool, kept);
        sections_fixture fixture;
        QVERIFY2(fixture.start(ui_section(stored, maximized, collapsed, 300)), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        QVERIFY(!window.popupPanel()->is_active());
        QShowEvent spontaneous;
        QSpontaneKeyEvent::setSpontaneous(&spontaneous);
        static_cast<QObject&>(window).event(&spontaneous);
        QVERIFY(!window.popupPanel()->is_active());
        window.show();
        QVERIFY(window.popupPanel()->is_active());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        if (maximized)
            QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        else if (kept)
            QCOMPARE(window.geometry(), stored);
        else
            QVERIFY2(area.contains(window.geometry()) || window.windowState().testFlag(Qt::WindowMaximized),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(window.x())
                                    .arg(window.y())
                                    .arg(window.width())
                                    .arg(window.height())));
        QCOMPARE(window.sideNavCollapsed(), collapsed);
        if (collapsed) {
            QCOMPARE(window.viewsSplitter()->sizes().value(0), 0);
            // Resizing while folded changes neither the splitter nor the popups.
            const QRect area = window.popupPanel()->area();
            window.resize(window.width() + 40, window.height());
            QCOMPARE(window.viewsSplitter()->sizes().value(0), 0);
            QCOMPARE(window.popupPanel()->area(), area);
        } else if (!maximized && window.width() > window.minimumWidth()) {
            // (At its minimum width the window leaves the panel its own minimum.)
            QCOMPARE(window.viewsSplitter()->sizes().value(0), 300);
            QCOMPARE(window.sideNavWidth(), 300);
        }
        // Moving lays the popups out on the window's screen.
        window.move(window.pos() + QPoint(10, 10));
        QCOMPARE(window.popupPanel()->area(), QGuiApplication::primaryScreen()->availableGeometry());
    }

    void exit_keeps_a_usable_geometry_data()
    {
        QTest::addColumn<QRect>("normal"); // what the window reports at exit
        QTest::addColumn<QRect>("stored");
        QTest::newRow("a usable size") << QRect(40, 50, 1700, 900) << QRect(40, 50, 1700, 900);
        // The window reports a normal geometry of -1 x -1 then: what it was restored
        // to (the stored rectangle brought onto the screen) is kept.
        QTest::newRow("maximised before any normal size") << QRect() << settings::on_screen(QRect(50, 60, 1800, 800));
    }

    // The exit stores the normal geometry only when it is a usable size; the next
    // start then opens the window at a usable size.
    void exit_keeps_a_usable_geometry()
    {
        QFETCH(QRect, normal);
        QFETCH(QRect, stored);
        sections_fixture fixture;
        QVERIFY2(fixture.start(ui_section(QRect(50, 60, 1800, 800), !normal.isValid(), false, 300)),
                 qPrintable(fixture.server.error));
        {
            MainWindow window(fixture.env());
            window.show();
            if (normal.isValid())
                window.setGeometry(normal);
            QVERIFY(window.prepare_exit(false));
        }
        const QJsonObject rect = fixture.account.stored()
                                     .value("ui").toObject()
                                     .value("geometry").toObject()
                                     .value("main_window").toObject()
                                     .value("rect").toObject();
        QCOMPARE(QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                       rect.value("height").toInt()),
                 stored);
    }

    void fullscreen_at_start_data()
    {
        QTest::addColumn<QString>("remembered"); // "view", "monitoring" or "none"
        QTest::newRow("camera view") << "view";
        QTest::newRow("monitoring") << "monitoring";
        QTest::newRow("nothing") << "none";
    }

    // With "fullscreen", the camera view of the main grid or the remembered
    // monitoring goes full screen 100 ms after the first show; nothing else does.
    void fullscreen_at_start()
    {
        QFETCH(QString, remembered);
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        settings::user_settings user = fixture.account.manager->user_settings();
        user.common.fullscreen = true;
        QVERIFY(fixture.account.manager->set_user_settings(fixture.account.manager->current_account(), user));
        if (remembered == QLatin1String("view"))
            fixture.account.manager->set_selected_view(tag(node_tag::private_views_element, 17));
        else if (remembered == QLatin1String("monitoring"))
            fixture.account.manager->set_selected_view(tag(node_tag::monitoring, 0));
        MainWindow window(fixture.env());
        window.show();
        QVERIFY(!window.mainGrid()->is_fullscreen());
        fixture.clock.advance(100);
        QCOMPARE(window.mainGrid()->is_fullscreen(), remembered == QLatin1String("view"));
        QCOMPARE(window.screensPage()->is_fullscreen(), remembered == QLatin1String("monitoring"));
        window.mainGrid()->set_floating_fullscreen(false);
        window.screensPage()->set_fullscreen(false);
    }

    void scheduler_at_start_data()
    {
        QTest::addColumn<bool>("videowall");
        QTest::newRow("video wall on") << true;
        QTest::newRow("video wall off") << false;
    }

    // With the video wall on, the display profiles' scheduler starts 100 ms after
    // the first show, once.
    void scheduler_at_start()
    {
        QFETCH(bool, videowall);
        sections_fixture fixture;
        QVERIFY2(fixture.start_with_app({}, QStringLiteral("videowall"), videowall),
                 qPrintable(fixture.server.error));
        QCOMPARE(fixture.account.manager->videowall_enabled(), videowall);
        displays::scheduler* scheduler = displays::scheduler::instance();
        const int before = scheduler->start_count();
        MainWindow window(fixture.env());
        window.show();
        fixture.clock.advance(99);
        QCOMPARE(scheduler->start_count(), before);
        fixture.clock.advance(1);
        QCOMPARE(scheduler->start_count(), before + (videowall ? 1 : 0));
        window.hide();
        window.show();
        fixture.clock.advance(1000);
        QCOMPARE(scheduler->start_count(), before + (videowall ? 1 : 0));
        scheduler->stop();
    }

    // The update offer follows the first show only, 200 ms after it.
    void update_offer_once()
    {
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        int offers = 0;
        bool checked = false;
        MainWindow::set_update_offer([&](QWidget* parent, bool check) {
            QVERIFY(parent);
            checked = check;
            ++offers;
        });
        MainWindow window(fixture.env());
        window.show();
        fixture.clock.advance(199);
        QCOMPARE(offers, 0);
        fixture.clock.advance(1);
        QCOMPARE(offers, 1);
        QCOMPARE(checked, fixture.account.manager->app_settings().updates.enabled);
        window.hide();
        window.show();
        fixture.clock.advance(1000);
        QCOMPARE(offers, 1);
        MainWindow::set_update_offer({});
    }

    void restart_question_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("exit_answer"); // the exit question, asked with a floating window
        QTest::addColumn<int>("code");        // the event loop's end; 0: still running
        QTest::newRow("no") << int(QMessageBox::No) << 0 << 0;
        QTest::newRow("yes") << int(QMessageBox::Yes) << 0 << utils::exit_code_restart;
        QTest::newRow("yes, then cancel") << int(QMessageBox::Yes) << int(QMessageBox::Cancel) << 0;
    }

    // The system frame's change offers a restart: Yes ends the loop with 176, No and
    // a cancelled exit question keep the application running.
    void restart_question()
    {
        QFETCH(int, answer);
        QFETCH(int, exit_answer);
        QFETCH(int, code);
        sections_fixture fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.error));
        MainWindow window(fixture.env());
        QString asked;
        widgets::dialog_runners runners;
        runners.message = [&](QWidget*, QMessageBox::Icon, const QString& title, const QString&,
                              QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            asked = title;
            return QMessageBox::StandardButton(answer);
        };
        testsupport::dialog_scope scope(runners);
        if (exit_answer) {
            QVERIFY(window.open_floating_window(tag(node_tag::journal, 0), true, nullptr));
            MainWindow::set_box_runner([exit_answer](QMessageBox*) { return exit_answer; });
        }
        QTimer::singleShot(0, &window, [&window] { window.settings_updated(settings::notify::use_system_title_bar); });
        // Still running: the loop ends by this timer with 0.
        QTimer still_running;
        still_running.setSingleShot(true);
        connect(&still_running, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        still_running.start(50);
        QCOMPARE(QCoreApplication::exec(), code);
        QCOMPARE(asked, QStringLiteral("Требуется перезапуск"));
        MainWindow::set_box_runner({});
        const QList<mixins::floating_window*> open = window.floatingWindows();
        for (mixins::floating_window* w : open)
            w->close_window();
    }
};

VELUNAR_TEST(main_window_sections_test)
#include "test_main_window_sections.moc"
