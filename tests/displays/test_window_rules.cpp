#include "core/logs/journal.h"
#include "displays/VMonitorNumberOverlay.h"
#include "displays/identifier.h"
#include "displays/manager.h"
#include "displays/window.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

QStringList display_lines_since(qint64 id)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::displays))
        lines << r.lines;
    return lines;
}

int overlay_count()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<VMonitorNumberOverlay*>(w) ? 1 : 0;
    return count;
}

} // namespace

class window_rules_test : public QObject
{
    Q_OBJECT

private slots:
    void floating_rect_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("current");
        QTest::addColumn<QRect>("previous_area");
        QTest::addColumn<QRect>("expected");
        const QRect right(1920, 0, 1280, 1024);
        const QRect left(0, 0, 1920, 1040);
        QTest::newRow("relative to the area") << QRect(100, 50, 800, 600) << right << QRect() << QRect()
                                              << QRect(2020, 50, 800, 600);
        QTest::newRow("larger than the area") << QRect(100, 50, 3000, 2000) << right << QRect() << QRect() << right;
        QTest::newRow("past the right and bottom") << QRect(1000, 900, 800, 600) << right << QRect() << QRect()
                                                   << QRect(2400, 424, 800, 600);
        QTest::newRow("before the left and top") << QRect(-300, -20, 800, 600) << right << QRect() << QRect()
                                                 << QRect(1920, 0, 800, 600);
        QTest::newRow("without geometry, offset kept")
            << QRect() << right << QRect(300, 200, 640, 480) << left << QRect(2220, 200, 640, 480);
        QTest::newRow("without geometry, clamped")
            << QRect() << right << QRect(1500, 800, 640, 480) << left << QRect(2560, 544, 640, 480);
        QTest::newRow("without geometry, too large")
            << QRect() << right << QRect(10, 10, 1900, 1030) << left << QRect(1920, 0, 1280, 1024);
        QTest::newRow("without geometry or previous area")
            << QRect() << right << QRect(300, 200, 640, 480) << QRect() << QRect(1920, 0, 640, 480);
        QTest::newRow("empty geometry counts as none")
            << QRect(100, 50, 0, 600) << right << QRect(300, 200, 640, 480) << left << QRect(2220, 200, 640, 480);
        QTest::newRow("area below a task bar") << QRect(0, 0, 800, 600) << QRect(0, 40, 1920, 1040) << QRect()
                                               << QRect() << QRect(0, 40, 800, 600);
    }
    void floating_rect()
    {
        QFETCH(QRect, geometry);
        QFETCH(QRect, area);
        QFETCH(QRect, current);
        QFETCH(QRect, previous_area);
        QFETCH(QRect, expected);
        QCOMPARE(displays::window::floating_rect(geometry, area, current, previous_area), expected);
    }

    void fullscreen_contents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("supported");
        for (const char* type : {"view", "monitoring", "alarm_monitor"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
        for (const char* type : {"main_window", "events", "map", "plan", "report", "guard_monitor", "empty", "", "View"})
            QTest::newRow(*type ? type : "nothing") << QString::fromLatin1(type) << false;
    }
    void fullscreen_contents()
    {
        QFETCH(QString, type);
        QFETCH(bool, supported);
        QCOMPARE(displays::supports_fullscreen(type), supported);
    }

    void overlay_font_sizes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("name");
        QTest::newRow("1080") << 1080 << 486 << 48;
        QTest::newRow("200") << 200 << 90 << 14;
        QTest::newRow("600") << 600 << 270 << 30;
        QTest::newRow("1") << 1 << 1 << 14;
        QTest::newRow("0") << 0 << 1 << 14;
    }
    void overlay_font_sizes()
    {
        QFETCH(int, height);
        QFETCH(int, number);
        QFETCH(int, name);
        QCOMPARE(VMonitorNumberOverlay::number_pixel_size(height), number);
        QCOMPARE(VMonitorNumberOverlay::name_pixel_size(height), name);
    }

    void identification_needs_monitors_and_a_second()
    {
        displays::overlay_identifier identifier;
        settings::structures::monitor m = displays::manager::instance()->monitor_by_index(0);
        QVERIFY(!identifier.show({}, 3));
        QVERIFY(!identifier.show({m}, 0));
        QVERIFY(!identifier.show({m}, -1));
        QCOMPARE(overlay_count(), 0);

        const qint64 since = testsupport::journal_mark();
        displays::manager::instance()->identify(0);
        QCOMPARE(overlay_count(), 0);
        QVERIFY(display_lines_since(since).contains(QStringLiteral("Monitor identification is not available")));
    }

    void placing_on_a_missing_monitor_leaves_the_window()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Вид"));
        window.setGeometry(40, 60, 320, 240);
        window.show();
        settings::structures::monitor missing;
        missing.screen_index = 5;
        const qint64 since = testsupport::journal_mark();
        displays::window::place(&window, missing, displays::placement::maximized, QRect());
        QVERIFY(!window.isMaximized());
        QCOMPARE(window.geometry(), QRect(40, 60, 320, 240));
        const QList<logs::record> records = testsupport::journal_records_since(since, logs::category::displays);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().lines, QStringList{QStringLiteral("Monitor 6 is not available")});
        QCOMPARE(records.first().level, logs::message_level::warning);
        QCOMPARE(records.first().function, QStringLiteral("place"));

        displays::window::place(nullptr, displays::manager::instance()->monitor_by_index(0),
                                displays::placement::maximized, QRect());
    }
};

VELUNAR_TEST(window_rules_test)
#include "test_window_rules.moc"
