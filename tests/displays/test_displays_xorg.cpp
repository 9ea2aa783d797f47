#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "displays/VMonitorNumberOverlay.h"
#include "displays/edid_blocks.h"
#include "displays/manager.h"
#include "displays/window.h"
#include "settings/structures/constants.h"
#include "support/test_support.h"
#include "support/x11_outputs.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VFullscreenableWidget.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

using settings::structures::monitor;
using settings::structures::monitor_target;

namespace {

const QString first_output = QStringLiteral("DUMMY0");
const QString second_output = QStringLiteral("DUMMY1");
const QRect first_geometry(0, 0, 1920, 1080);
const QRect second_geometry(1920, 0, 1280, 1024);

QStringList display_lines_since(qint64 id)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::displays))
        lines << r.lines;
    return lines;
}

QList<VMonitorNumberOverlay*> overlays()
{
    QList<VMonitorNumberOverlay*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<VMonitorNumberOverlay*>(w))
            found << overlay;
    }
    return found;
}

QScreen* screen_of(const QWidget& widget)
{
    return widget.windowHandle() ? widget.windowHandle()->screen() : nullptr;
}

// DUMMY0 1920 x 1080, DUMMY1 1280 x 1024 to its right with a Dell U2415's EDID.
bool arrange_outputs()
{
    // The EDID first, so that the screen Qt makes for the output reads it too. The
    // server announces an output it has never shown as disconnected until a client
    // asks for the outputs again (the last command), and Qt makes its screen then.
    return testsupport::set_output_edid(second_output, testsupport::dell_u2415())
        && testsupport::xrandr({"--output", first_output, "--mode", "1920x1080"})
        && testsupport::xrandr({"--addmode", second_output, "1280x1024"})
        && testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"})
        && testsupport::xrandr({"-q"});
}

} // namespace

// Two monitors side by side under Xorg's dummy driver: DUMMY0 1920 x 1080 at the
// origin, DUMMY1 1280 x 1024 to its right with a Dell U2415's EDID. The last case
// switches DUMMY1 off.
class displays_xorg_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(arrange_outputs(), "xrandr could not arrange the outputs");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        manager = displays::manager::instance();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(displays::screen_named(first_output)->geometry(), first_geometry,
                                  testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(displays::screen_named(second_output)->geometry(), second_geometry,
                                  testsupport::event_deadline_ms);
    }

    void names_and_numbers_the_monitors()
    {
        manager->refresh();
        const QStringList lines = display_lines_since(0);
        QVERIFY2(lines.contains(QStringLiteral("Topology detected: 2 monitor(s)")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("Monitor 2: \"Dell U2415\" (DUMMY1), 1280x1024, scale 1, at 1920,0")),
                 qPrintable(lines.join('\n')));

        const QList<monitor> monitors = manager->monitors();
        QCOMPARE(monitors.size(), 2);
        QCOMPARE(monitors.at(0).system_name, first_output);
        QVERIFY(monitors.at(0).is_primary);
        QCOMPARE(monitors.at(0).geometry, first_geometry);
        const monitor& second = monitors.at(1);
        QCOMPARE(second.screen_index, 1);
        QCOMPARE(second.friendly_name, QStringLiteral("Dell U2415"));
        QCOMPARE(second.hardware_id, QStringLiteral("DEL5B7F"));
        QCOMPARE(second.resolution, QSize(1280, 1024));
        QCOMPARE(second.geometry, second_geometry);
        QVERIFY(!second.is_primary);
        QVERIFY(second.connected);

        // Saved targets find it again.
        const monitor_target by_id(settings::structures::target_kind::hardware_id, QStringLiteral("DEL5B7F"));
        QCOMPARE(manager->monitor_by_target(by_id).system_name, second_output);
        QCOMPARE(manager->screen_by_target(by_id), displays::screen_named(second_output));
        QCOMPARE(manager->screen_by_target(second.target()), displays::screen_named(second_output));
        QVERIFY(!manager->screen_by_target(monitor_target(settings::structures::target_kind::hardware_id,
                                                          QStringLiteral("DEL5B7F#1"))));
        QCOMPARE(manager->screen_by_index(0), displays::screen_named(first_output));
        QCOMPARE(manager->screen_by_index(1), displays::screen_named(second_output));
        QVERIFY(!manager->screen_by_index(7));
        QVERIFY(manager->monitor_by_index(7).system_name.isEmpty());

        // Nothing changed: nothing is written or signalled.
        QSignalSpy changed(manager, &displays::manager::topology_changed);
        const qint64 mark = testsupport::journal_mark();
        manager->refresh();
        QCOMPARE(changed.count(), 0);
        QVERIFY(display_lines_since(mark).isEmpty());
    }

    void names_from_kernel_connector_files()
    {
        testsupport::temp_dir drm;
        QVERIFY(drm.write(QStringLiteral("card0-DUMMY1/edid"), testsupport::dell_u2415()));
        QVERIFY(drm.write(QStringLiteral("card0-DUMMY0/edid"), QByteArray()));
        const displays::manager from_files(displays::edid_source(drm.path(), false));
        const monitor second = from_files.monitor_by_index(1);
        QCOMPARE(second.system_name, second_output);
        QCOMPARE(second.friendly_name, QStringLiteral("Dell U2415"));
        QCOMPARE(second.hardware_id, QStringLiteral("DEL5B7F"));
        QVERIFY(from_files.monitor_by_index(0).hardware_id.isEmpty());
    }

    void shows_the_numbers_on_every_monitor()
    {
        QWidget active;
        active.setWindowTitle(QStringLiteral("Активное"));
        active.setGeometry(100, 100, 300, 200);
        active.show();
        QVERIFY(QTest::qWaitForWindowExposed(&active));
        active.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &active, testsupport::event_deadline_ms);

        utils::manual_clock clock;
        displays::manager identifying(displays::edid_source(), &clock);
        const qint64 since = testsupport::journal_mark();
        identifying.identify(3);
        QVERIFY(display_lines_since(since).contains(QStringLiteral("Monitor numbers shown on 2 monitor(s) for 3 s")));

        const QList<VMonitorNumberOverlay*> shown = overlays();
        QCOMPARE(shown.size(), 2);
        QStringList numbers;
        for (VMonitorNumberOverlay* overlay : shown) {
            const monitor& m = overlay->shown_monitor();
            numbers << QString::number(m.screen_index + 1);
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
            QCOMPARE(screen_of(*overlay), displays::screen_named(m.system_name));
            QTRY_COMPARE_WITH_TIMEOUT(overlay->geometry(), displays::screen_named(m.system_name)->geometry(),
                                      testsupport::event_deadline_ms);
            QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
            QVERIFY(overlay->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(overlay->windowFlags() & Qt::FramelessWindowHint);
        }
        numbers.sort();
        QCOMPARE(numbers, (QStringList{"1", "2"}));
        QCOMPARE(shown.first()->shown_monitor().display_name().isEmpty(), false);
        QCOMPARE(QApplication::activeWindow(), &active);

        // A click on an overlay reaches the window under it.
        QVERIFY(!QApplication::widgetAt(active.geometry().center())
                || !qobject_cast<VMonitorNumberOverlay*>(QApplication::widgetAt(active.geometry().center())));

        clock.advance(2999);
        QCOMPARE(overlays().size(), 2);
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(overlays().size(), 0, testsupport::event_deadline_ms);
        QCOMPARE(QApplication::activeWindow(), &active);
    }

    void places_a_window_floating_and_maximised()
    {
        VFramelessWindow window;
        window.setWindowTitle(QStringLiteral("Вид 1"));
        window.setGeometry(200, 150, 640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QVERIFY(window.isMaximized());

        const monitor second = manager->monitor_by_index(1);
        qint64 since = testsupport::journal_mark();
        displays::window::place(&window, second, displays::placement::floating_window, QRect(100, 50, 800, 600));
        QVERIFY(!window.isMaximized());
        QVERIFY(!window.isFullScreen());
        QCOMPARE(screen_of(window), displays::screen_named(second_output));
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(2020, 50, 800, 600), testsupport::event_deadline_ms);
        const QList<logs::record> records = testsupport::journal_records_since(since, logs::category::displays);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().lines,
                 QStringList{QStringLiteral("Window \"Вид 1\" placed on monitor 2 (Dell U2415) as floating window")});
        QCOMPARE(records.first().function, QStringLiteral("place"));
        QCOMPARE(records.first().source, QStringLiteral("window"));

        // Without geometry: the same offset from the corner of the first monitor's area.
        const QRect first_area = displays::screen_named(first_output)->availableGeometry();
        displays::window::place(&window, manager->monitor_by_index(0), displays::placement::floating_window);
        QCOMPARE(screen_of(window), displays::screen_named(first_output));
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), QRect(first_area.topLeft() + QPoint(100, 50), QSize(800, 600)),
                                  testsupport::event_deadline_ms);

        since = testsupport::journal_mark();
        displays::window::place(&window, second, displays::placement::maximized);
        QVERIFY(window.isMaximized());
        QCOMPARE(screen_of(window), displays::screen_named(second_output));
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), displays::screen_named(second_output)->availableGeometry(),
                                  testsupport::event_deadline_ms);
        QVERIFY(display_lines_since(since).contains(
            QStringLiteral("Window \"Вид 1\" placed on monitor 2 (Dell U2415) as maximized")));

        // Monitor 6 does not exist: the window stays as it is.
        since = testsupport::journal_mark();
        monitor missing;
        missing.screen_index = 5;
        displays::window::place(&window, missing, displays::placement::floating_window, QRect(0, 0, 300, 300));
        QVERIFY(window.isMaximized());
        QCOMPARE(screen_of(window), displays::screen_named(second_output));
        QCOMPARE(display_lines_since(since), QStringList{QStringLiteral("Monitor 6 is not available")});
    }

    void places_a_container_full_screen()
    {
        VFullscreenableWidget container;
        container.setWindowTitle(QStringLiteral("Тревожный монитор"));
        container.setGeometry(100, 100, 640, 480);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));

        const qint64 since = testsupport::journal_mark();
        displays::window::place(&container, manager->monitor_by_index(1), displays::placement::fullscreen);
        QVERIFY(container.is_fullscreen());
        VFullscreenableWidgetParent* full = container.parent_window();
        QVERIFY(full);
        QCOMPARE(screen_of(*full), displays::screen_named(second_output));
        QVERIFY(full->isFullScreen());
        QTRY_COMPARE_WITH_TIMEOUT(full->geometry(), second_geometry, testsupport::event_deadline_ms);
        QVERIFY(display_lines_since(since).contains(
            QStringLiteral("Window \"Тревожный монитор\" placed on monitor 2 (Dell U2415) as fullscreen")));

        // Placed again, floating: it leaves full screen first.
        displays::window::place(&container, manager->monitor_by_index(0), displays::placement::floating_window,
                                QRect(10, 20, 400, 300));
        QVERIFY(!container.is_fullscreen());
        QTRY_COMPARE_WITH_TIMEOUT(container.geometry(), QRect(10, 20, 400, 300), testsupport::event_deadline_ms);
    }

    void follows_a_monitor_switched_off()
    {
        QSignalSpy changed(manager, &displays::manager::topology_changed);
        const qint64 since = testsupport::journal_mark();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--off"}));
        QTRY_COMPARE_WITH_TIMEOUT(manager->monitors().size(), 1, testsupport::event_deadline_ms);
        // Whatever else the server sends for the change comes in before this answer.
        QVERIFY(testsupport::xrandr({"-q"}));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);
        const QStringList lines = display_lines_since(since);
        QVERIFY2(lines.contains(QStringLiteral("Screen disconnected: DUMMY1")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("Topology detected: 1 monitor(s)")));
        QCOMPARE(manager->monitors().first().system_name, first_output);
        QVERIFY(!manager->screen_by_index(1));

        // On again: the same monitor, by the EDID the server kept.
        const qint64 again = testsupport::journal_mark();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--mode", "1280x1024", "--pos", "1920x0"}));
        QTRY_COMPARE_WITH_TIMEOUT(manager->monitors().size(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(manager->monitor_by_index(1).geometry, second_geometry,
                                  testsupport::event_deadline_ms);
        QVERIFY(display_lines_since(again).contains(QStringLiteral("Screen connected: DUMMY1")));
        QCOMPARE(manager->monitor_by_index(1).hardware_id, QStringLiteral("DEL5B7F"));

        // The new screen is watched: a move of it reaches the list.
        changed.clear();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--pos", "1920x56"}));
        QTRY_COMPARE_WITH_TIMEOUT(manager->monitor_by_index(1).geometry, second_geometry.translated(0, 56),
                                  testsupport::event_deadline_ms);
        QVERIFY(changed.count() >= 1);

        // Another primary output: logged and rebuilt; primary stays the monitor at 0,0.
        const qint64 primary = testsupport::journal_mark();
        QVERIFY(testsupport::xrandr({"--output", second_output, "--primary"}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->name(), second_output,
                                  testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(display_lines_since(primary).contains(QStringLiteral("Primary screen changed: DUMMY1")),
                                 testsupport::event_deadline_ms);
        QVERIFY(manager->monitor_by_index(0).is_primary);
        QVERIFY(!manager->monitor_by_index(1).is_primary);
    }

private:
    displays::manager* manager = nullptr;
};

VELUNAR_TEST(displays_xorg_test)
#include "test_displays_xorg.moc"
