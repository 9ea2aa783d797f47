#include "../app/startup/modal_answers.h"
#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "debug/VAppParamsWindow.h"
#include "debug/VJournalWindow.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "displays/activator.h"
#include "displays/layout.h"
#include "displays/manager.h"
#include "displays/scheduler.h"
#include "widgets/floating_window.h"
#include "events/VFloatingEvents.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "settings/debug_settings.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings/structures/floating_window.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"
#include "sidenav/sidenav_model.h"
#include "support/dialog_scope.h"
#include "widgets/VFramelessWindow.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <functional>

using namespace contenttest;
using mainwindowtest::clear_registry;

namespace {

constexpr int camera_count = 5000;
constexpr int name_length = 200;
// The smallest screen the window is built for.
const QSize least_screen(1280, 720);

// A name of `name_length` characters, different for each number.
QString long_name(const QString& kind, int number)
{
    const QString head = QStringLiteral("%1 %2 ").arg(kind).arg(number);
    return head + QString(name_length - head.size(), QChar(0x0416)); // "Ж", one of the widest letters
}

QByteArray many_cameras()
{
    QJsonArray cameras;
    for (int id = 1; id <= camera_count; ++id) {
        cameras.append(QJsonObject{{"CameraID", id},
                                   {"Name", long_name(QStringLiteral("Камера"), id)},
                                   {"Quota", 86400},
                                   {"PTZ", 0},
                                   {"Sound", 0},
                                   {"IsIntercom", 0},
                                   {"IsScreenRecord", 0},
                                   {"IsSpeakerCamera", 0},
                                   {"Devices", QJsonArray()},
                                   {"Analytics", QJsonObject()}});
    }
    return QJsonDocument(cameras).toJson(QJsonDocument::Compact);
}

// Two groups of long names, the second nested, sharing the cameras.
QByteArray long_groups()
{
    QJsonArray first;
    QJsonArray second;
    for (int id = 1; id <= camera_count; ++id)
        (id % 2 ? first : second).append(id);
    return QJsonDocument(QJsonArray{QJsonObject{{"ID", 10}, {"ParentID", 0}, {"Name", long_name("Группа", 10)},
                                                {"CameraIDList", first}},
                                    QJsonObject{{"ID", 11}, {"ParentID", 10}, {"Name", long_name("Группа", 11)},
                                                {"CameraIDList", second}}})
        .toJson(QJsonDocument::Compact);
}

// Lets the layouts take in what changed: each level asks the one above it again
// through a posted request.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QString size_text(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString rect_text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Whether the rectangle lies wholly on some screen.
bool on_a_screen(const QRect& rect)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(rect))
            return true;
    }
    return false;
}

// Whether the rectangle meets some screen's available area in a piece large enough
// to take hold of (a title bar's height, a button's width).
bool meets_a_screen(const QRect& rect)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(rect);
        if (common.width() >= 100 && common.height() >= 30)
            return true;
    }
    return false;
}

QStringList display_lines_since(qint64 mark)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::displays))
        lines << r.lines;
    return lines;
}

tag first_camera(const sidenav_model& model)
{
    // The predicate tells which elements to pass over.
    return model.find_tag(node_tag::cameras_element, [](const QString&, const QVariant& data) {
        return data.value<common::camera::ident>().id != 1;
    });
}

} // namespace

// The main window fits the smallest screen it is built for whatever it shows and
// however many cameras of whatever names the account has; windows restored from
// rectangles that no screen holds come back on a screen.
class main_window_fits_test : public QObject
{
    Q_OBJECT

    server_fixture server;
    account_settings account;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY2(screen == least_screen, qPrintable(size_text(screen)));
        QVERIFY2(server.start({{QStringLiteral("cameras.json"), many_cameras()},
                               {QStringLiteral("groups.json"), long_groups()}}),
                 qPrintable(server.error));
        QList<int> nine;
        for (int id = 1; id <= 9; ++id)
            nine << id;
        const QJsonObject views = views_section(
            QJsonArray{grid_view(17, long_name(QStringLiteral("Вид"), 17), 3, 3, nine),
                       map_view(18, long_name(QStringLiteral("Карта"), 18), QStringLiteral("1,2"))});
        const QJsonArray monitors{QJsonObject{{"id", 4}, {"name", long_name(QStringLiteral("Экран"), 4)}}};
        QVERIFY(account.load({{"views", views}, {"alarm_monitors", monitors}}, false));
    }

    void cleanupTestCase() { clear_registry(); }

    // Each page in turn, as the tree opens it: the window's minimum and its frame fit
    // 1280×720, and the frame lies on the screen; the settings window opened from it
    // too. The minimum of each page is written to the test's output.
    void every_page_fits_the_smallest_screen()
    {
        // Boxes the pages raise (a journal request the server refuses) are noted.
        QStringList boxes;
        widgets::dialog_runners runners;
        runners.message = [&boxes](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title + QStringLiteral(": ") + text;
            return QMessageBox::Ok;
        };
        testsupport::dialog_scope scope(runners);
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();

        struct page_case {
            QString name;
            std::function<void()> open;
            QWidget* expected;
        };
        const QList<page_case> cases{
            {QStringLiteral("start"), [] {}, nullptr},
            {QStringLiteral("camera"), [&] { window.activate_tag(first_camera(*window.model())); }, window.mainGrid()},
            {QStringLiteral("3x3 view"), [&] { window.activate_tag(tag(node_tag::private_views_element, 17)); },
             window.mainGrid()},
            {QStringLiteral("map"), [&] { window.activate_tag(tag(node_tag::private_views_element, 18)); },
             window.mainGrid()},
            {QStringLiteral("journal"), [&] { window.activate_tag(tag(node_tag::journal, 0)); },
             reinterpret_cast<QWidget*>(window.journal())},
            {QStringLiteral("monitoring"), [&] { window.activate_tag(tag(node_tag::monitoring, 0)); },
             reinterpret_cast<QWidget*>(window.screensPage())},
            {QStringLiteral("alarm screen"), [&] { window.activate_tag(tag(node_tag::alarm_monitor, 4)); },
             reinterpret_cast<QWidget*>(window.alarmMonitor())},
            {QStringLiteral("downloads"), [&] { window.p_top_panel_open_download_manager(); },
             reinterpret_cast<QWidget*>(window.downloadsPage())},
        };
        QStringList report;
        for (const page_case& c : cases) {
            c.open();
            settle();
            if (c.expected)
                QVERIFY2(window.sections()->currentWidget() == c.expected, qPrintable(c.name));
            const QWidget* page = window.sections()->currentWidget();
            const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
            report << QStringLiteral("%1: window minimum %2, page minimum %3")
                          .arg(c.name, size_text(least), size_text(page->minimumSizeHint()));
            QVERIFY2(least.width() <= least_screen.width() && least.height() <= least_screen.height(),
                     qPrintable(report.last()));
            // Laid out again at that minimum, the window stays on the screen.
            QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(window.frameGeometry()),
                                      qPrintable(c.name + QStringLiteral(": ") + rect_text(window.frameGeometry())),
                                      testsupport::event_deadline_ms);
        }
        qInfo().noquote() << report.join(QLatin1Char('\n'));
        if (!boxes.isEmpty())
            qInfo().noquote() << boxes.join(QLatin1Char('\n'));

        // The window's own buttons and the sign-out button lie on the screen.
        for (const QString& name : {QStringLiteral("Выход из аккаунта"), QStringLiteral("Закрыть окно"),
                                    QStringLiteral("Свернуть окно")}) {
            QWidget* found = nullptr;
            for (QWidget* child : window.findChildren<QWidget*>()) {
                if (child->isVisible() && child->accessibleName() == name)
                    found = child;
            }
            QVERIFY2(found, qPrintable(name));
            const QRect global(found->mapToGlobal(QPoint(0, 0)), found->size());
            QVERIFY2(screen.contains(global), qPrintable(name + QStringLiteral(" at ") + rect_text(global)));
        }

        // The settings window, shrunk to the screen where it must be: its frame and its
        // buttons on the screen, and every page within its area, scrolling down where
        // it is taller but never sideways.
        QRect settings_frame;
        QStringList settings_report;
        QStringList settings_faults;
        startup_test::modal_answers answers({"reject"});
        answers.set_inspector([&](QWidget* shown) {
            auto* settings_window = shown->findChild<SettingsWindow*>();
            if (!settings_window) {
                settings_faults << QStringLiteral("no settings window");
                return;
            }
            for (QAbstractButton* button : settings_window->findChildren<QDialogButtonBox*>().value(0)->buttons()) {
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                if (!screen.contains(global))
                    settings_faults << button->text() + QStringLiteral(" at ") + rect_text(global);
            }
            QScrollArea* area = settings_window->page_scroll();
            for (const settings::ui::page_ident ident : settings_window->page_idents()) {
                settings::VSettingsPage* page = settings_window->page(ident);
                settings_window->page_stack()->setCurrentWidget(page);
                settle();
                const QSize least = page->minimumSizeHint();
                const QString line = QStringLiteral("%1: page %2, minimum %3, area %4%5")
                                         .arg(page->objectName(), size_text(page->size()), size_text(least),
                                              size_text(area->viewport()->size()),
                                              area->verticalScrollBar()->isVisible() ? QStringLiteral(", scrolls")
                                                                                     : QString());
                settings_report << line;
                if (area->horizontalScrollBar()->isVisible() || page->width() < least.width()
                    || page->height() < least.height())
                    settings_faults << line;
            }
            // Once its decoration has come (the frame's border arrives after the show).
            settings_frame = shown->frameGeometry();
        });
        emit window.topPanel()->settings_clicked();
        QCOMPARE(answers.seen.size(), 1);
        qInfo().noquote() << QStringLiteral("settings window %1\n").arg(rect_text(settings_frame))
                                 + settings_report.join(QLatin1Char('\n'));
        QVERIFY2(screen.contains(settings_frame), qPrintable(rect_text(settings_frame)));
        QVERIFY2(settings_faults.isEmpty(), qPrintable(settings_faults.join(QLatin1Char('\n'))));
        window.close();
    }

    // Windows restored from rectangles no screen holds come back on a screen: the
    // main window, a floating journal, the journal viewer, the application
    // parameters window.
    void lost_rectangles_come_back_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("off to the right") << QRect(3000, 100, 1000, 600);
        QTest::newRow("huge negative") << QRect(-32767, 0, 1000, 600);
        QTest::newRow("below the screen") << QRect(100, 5000, 1000, 600);
        QTest::newRow("zero size") << QRect(0, 0, 0, 0);
        QTest::newRow("larger than the screen") << QRect(-100, -100, 4000, 3000);
    }

    void lost_rectangles_come_back()
    {
        QFETCH(QRect, stored);
        settings::manager* manager = account.manager.get();
        {
            settings::user_settings user = manager->user_settings().deep_copy();
            user.ui.geometry.main_window = settings::geometry(stored, false, false);
            manager->set_user_settings(manager->current_account(), user);
            MainWindow window(environment_of(manager));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY2(on_a_screen(window.frameGeometry()), qPrintable(rect_text(window.frameGeometry())));

            auto* floating = dynamic_cast<VFloatingEvents*>(window.open_floating_window(tag(node_tag::journal, 0), false, nullptr));
            QVERIFY(floating);
            floating->restore(settings::structures::floating_window(settings::structures::floating_window::events,
                                                                    QString(), settings::geometry(stored, false, false)));
            QTRY_VERIFY_WITH_TIMEOUT(floating->window()->isVisible(), testsupport::event_deadline_ms);
            QVERIFY2(meets_a_screen(floating->window()->frameGeometry()),
                     qPrintable(rect_text(floating->window()->frameGeometry())));
            floating->window()->close();
            window.close();
        }
        settings::debug_settings debug = manager->debug_settings();
        debug.windows.logging.geometry = settings::geometry(stored, false, false);
        debug.windows.app_params.geometry = settings::geometry(stored, false, false);
        manager->set_debug_settings(debug);
        {
            debug::VJournalWindow journal(true, nullptr, manager);
            journal.show();
            QVERIFY(QTest::qWaitForWindowExposed(&journal));
            QVERIFY2(meets_a_screen(journal.frameGeometry()), qPrintable(rect_text(journal.frameGeometry())));
        }
        {
            debug::VAppParamsWindow params(nullptr, manager);
            params.show();
            QVERIFY(QTest::qWaitForWindowExposed(&params));
            QVERIFY2(meets_a_screen(params.frameGeometry()), qPrintable(rect_text(params.frameGeometry())));
        }
    }

    void profile_window_closes_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("its close button") << true;
        QTest::newRow("the window system's close request") << false;
    }

    // The default profile's floating journal closes with its own close button (and
    // with a close request of the window system): the window goes, and the schedule
    // gives way to manual mode instead of opening it again.
    void profile_window_closes()
    {
        QFETCH(bool, button);
        settings::manager* manager = account.manager.get();
        settings::user_settings next = manager->user_settings().deep_copy();
        settings::structures::profile wall;
        wall.id = 51;
        wall.name = QStringLiteral("Основной");
        wall.is_default = true;
        settings::structures::assignment journal;
        displays::manager::instance()->refresh();
        journal.target_monitor = displays::manager::instance()->monitor_by_index(0).target();
        QVERIFY(!journal.target_monitor.value.isEmpty());
        journal.content = settings::structures::content_spec(QStringLiteral("events"), 0, QString());
        journal.placement = QStringLiteral("floating_window");
        journal.geometry = QRect(40, 10, 1200, 700);
        wall.assignments << journal;
        next.displays.profiles = {wall};
        QVERIFY(manager->set_user_settings(manager->current_account(), next));
        // The scheduler reads the profiles from the program's own settings.
        settings::manager* program = settings::manager::instance();
        program->set_current_account(manager->current_account());
        QVERIFY(program->set_user_settings(program->current_account(), next));
        QVERIFY(displays::scheduler::instance()->has_schedule_or_default());
        utils::manual_clock clock;
        MainWindow window(environment_of(manager, &clock));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        displays::activator* profiles = displays::activator::instance();
        profiles->set_manual_mode(false);
        profiles->activate(51, displays::activator::schedule);
        clock.advance(0);
        QCOMPARE(window.floatingWindows().size(), 1);
        mixins::floating_window* opened = window.floatingWindows().first();
        QVERIFY(window.displayLayout()->owns_window(opened));
        QPointer<QWidget> top = dynamic_cast<QWidget*>(opened)->window();
        QVERIFY(QTest::qWaitForWindowExposed(top));

        const qint64 mark = testsupport::journal_mark();
        if (button) {
            QWidget* close = nullptr;
            for (QWidget* child : top->findChildren<QWidget*>()) {
                if (child->isVisible() && child->accessibleName() == QStringLiteral("Закрыть окно"))
                    close = child;
            }
            QVERIFY(close);
            // Through the window, as the window system delivers it: the frameless
            // window's own handling of presses on its title bar sees the click first.
            QVERIFY(top->windowHandle());
            const QPoint at = close->mapTo(top, close->rect().center());
            // The window tells its buttons from its caption once it has measured its
            // title bar (a moment after the show, again after each resize).
            auto* frameless = qobject_cast<VFramelessWindow*>(top.data());
            QVERIFY(frameless);
            QTRY_COMPARE_WITH_TIMEOUT(frameless->hitTest(at), int(VFramelessWindow::hit_client),
                                      testsupport::event_deadline_ms);
            QTest::mouseMove(top->windowHandle(), at);
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QCloseEvent request;
            QSpontaneKeyEvent::setSpontaneous(&request);
            QCoreApplication::sendEvent(top->windowHandle(), &request);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!top || !top->isVisible(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(window.floatingWindows().isEmpty(), testsupport::event_deadline_ms);
        const QStringList lines = display_lines_since(mark);
        QVERIFY2(profiles->is_manual_mode(), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.contains(QStringLiteral("Profile window closed by user. Switching to manual mode (profile 51)")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.contains(QStringLiteral("Manual mode enabled (schedule paused)")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // The next turns of the clock leave it closed.
        clock.advance(60000);
        QCoreApplication::processEvents();
        QVERIFY(window.floatingWindows().isEmpty());

        profiles->reset();
        profiles->set_manual_mode(false);
        window.close();
    }
};

VELUNAR_TEST(main_window_fits_test)
#include "test_main_window_fits.moc"
