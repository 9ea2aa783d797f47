#include "core/logs/journal.h"
#include "displays/manager.h"
#include "support/test_support.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

class displays_manager_test : public QObject
{
    Q_OBJECT

private slots:
    void lists_the_screens()
    {
        const qint64 since = testsupport::last_journal_id();
        displays::manager* manager = displays::manager::instance();
        QCOMPARE(displays::manager::instance(), manager);

        const QList<QScreen*> screens = QGuiApplication::screens();
        const QList<settings::structures::monitor> monitors = manager->monitors();
        QCOMPARE(monitors.size(), screens.size());
        QVERIFY(!monitors.isEmpty());
        const settings::structures::monitor& first = monitors.first();
        QCOMPARE(first.screen_index, 0);
        QCOMPARE(first.system_name, screens.first()->name());
        QCOMPARE(first.geometry, screens.first()->geometry());
        QCOMPARE(first.resolution, screens.first()->size());
        QVERIFY(first.is_primary);
        QVERIFY(manager->monitor_by_index(0) == first);

        const settings::structures::monitor unknown = manager->monitor_by_index(7);
        QVERIFY(unknown.system_name.isEmpty());
        QCOMPARE(unknown.scale, 1.0);

        QStringList lines;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::displays))
            lines << r.lines;
        QVERIFY2(lines.contains(QStringLiteral("Topology detected: %1 monitor(s)").arg(monitors.size())),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(displays::monitor_summary(first)));
        QVERIFY(displays::monitor_summary(first).startsWith(QStringLiteral("Monitor 1: \"")));

        // Nothing changed: nothing more is written or signalled.
        QSignalSpy changed(manager, &displays::manager::topology_changed);
        const qint64 before_refresh = testsupport::last_journal_id();
        manager->refresh();
        QCOMPARE(changed.count(), 0);
        QVERIFY(testsupport::journal_records_since(before_refresh, logs::category::displays).isEmpty());
    }
};

VELUNAR_TEST(displays_manager_test)
#include "test_displays_manager.moc"
