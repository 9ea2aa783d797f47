// The stand-alone journal viewer as a real process on an X display: the test clicks
// its menu "Журнал" and then "Закрыть" the way a pointer would.
#include "process_sandbox.h"
#include "x_display.h"

#include <QtTest/QtTest>

class JournalToolProcess : public QObject
{
    Q_OBJECT

private slots:
    // "Закрыть" in the menu "Журнал" of `velunar --tool logs` ends the process with 0,
    // and the viewer writes no settings file.
    void close_from_the_menu_ends_with_0()
    {
        x_display display;
        QVERIFY2(display.ok(), "no X display");
        sandbox box;
        box.platform = QStringLiteral("xcb");
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setProcessEnvironment(box.environment());
        process.start(box.program, {QStringLiteral("--tool"), QStringLiteral("logs")});
        QVERIFY(process.waitForStarted());

        // Started alone on a loaded machine it has taken seconds to show.
        const auto viewer = display.wait_for(
            [](const x_display::window& w) { return w.title == QStringLiteral("Журнал сообщений"); }, 60000);
        QVERIFY2(viewer.id != XCB_WINDOW_NONE, "the viewer's window did not show");

        // The menu bar starts at the window's top left; "Журнал" is its first menu.
        x_display::window menu;
        for (int attempt = 0; attempt < 5 && menu.id == XCB_WINDOW_NONE; ++attempt) {
            display.click(viewer, QPoint(20, 10));
            menu = display.wait_for(
                [&viewer](const x_display::window& w) {
                    return w.override_redirect && w.id != viewer.id && w.geometry.height() > 20;
                },
                5000);
        }
        QVERIFY2(menu.id != XCB_WINDOW_NONE, "the menu did not open");
        // Stand-alone, "Закрыть" is the menu's last item ("Закрыть и отключить" is hidden).
        display.click(menu, QPoint(menu.geometry.width() / 2, menu.geometry.height() - 8));

        QVERIFY2(process.waitForFinished(testsupport::process_deadline_ms), "the viewer did not end");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(box.written_files().isEmpty(), qPrintable(box.written_files().join(QLatin1Char(' '))));
    }
};

VELUNAR_TEST(JournalToolProcess)
#include "test_journal_tool_process.moc"
