#include "displays/monitor_settings_model.h"
#include "displays/monitors_model.h"
#include "displays/schedules_model.h"
#include "profile_settings.h"

#include <QtGui/QColor>
#include <QtTest/QtTest>

using settings::structures::monitor;
using settings::structures::schedule_rule;

namespace {

monitor make_monitor(int index, const QString& name, bool connected, const QString& hardware_id = QString())
{
    monitor m;
    m.screen_index = index;
    m.system_name = QStringLiteral("DP-%1").arg(index + 1);
    m.friendly_name = name;
    m.hardware_id = hardware_id;
    m.connected = connected;
    return m;
}

} // namespace

class test_profile_editor_models : public QObject
{
    Q_OBJECT

private slots:
    void monitor_rows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("shown_name");
        QTest::addColumn<QVariant>("colour");

        const QVariant grey = QColor(QStringLiteral("#777a80"));
        QTest::newRow("placeholder") << 0 << QStringLiteral("Dell (не подключён)") << false << QVariant(QStringLiteral("—"))
                                     << QStringLiteral("Dell (не подключён)") << grey;
        QTest::newRow("index 0 shows 1") << 0 << QStringLiteral("Dell") << true << QVariant(1) << QStringLiteral("Dell")
                                         << QVariant();
        QTest::newRow("unnamed index 2") << 2 << QString() << true << QVariant(3) << QStringLiteral("Монитор 3")
                                         << QVariant();
    }

    void monitor_rows()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(bool, connected);
        QFETCH(QVariant, number);
        QFETCH(QString, shown_name);
        QFETCH(QVariant, colour);

        models::settings::monitors model;
        model.set_monitors({make_monitor(index, name, connected)});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(0, 0)), number);
        QCOMPARE(model.data(model.index(0, 1)).toString(), shown_name);
        QCOMPARE(model.data(model.index(0, 0), Qt::ForegroundRole), colour);
        QCOMPARE(model.data(model.index(0, 1), Qt::ForegroundRole), colour);
        for (int column : {2, 3})
            QVERIFY(!model.data(model.index(0, column)).isValid());
        QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    }

    void targets_and_ids_outside_the_lists()
    {
        models::monitors monitors;
        monitors.set_monitors({make_monitor(0, QStringLiteral("Dell"), true, QStringLiteral("DEL5B7F")),
                               make_monitor(1, QString(), true)});
        QCOMPARE(monitors.target_at(0).by, QStringLiteral("hardware_id"));
        QCOMPARE(monitors.target_at(0).value, QStringLiteral("DEL5B7F"));
        QCOMPARE(monitors.target_at(1).by, QStringLiteral("system_name"));
        QCOMPARE(monitors.target_at(1).label, QStringLiteral("Монитор 2"));
        for (int row : {-1, 2}) {
            const settings::structures::monitor_target t = monitors.target_at(row);
            QCOMPARE(t.by, QStringLiteral("system_name"));
            QVERIFY(t.value.isEmpty() && t.label.isEmpty());
        }

        models::settings::schedules schedules;
        schedule_rule rule = make_rule(schedule_rule::weekdays, QStringLiteral("09:00"), QStringLiteral("18:00"));
        rule.id = 77;
        schedules.set_rules({rule});
        QCOMPARE(schedules.rule_id_at(0), qint64(77));
        QCOMPARE(schedules.rule_id_at(-1), qint64(0));
        QCOMPARE(schedules.rule_id_at(1), qint64(0));
        QCOMPARE(schedules.data(schedules.index(0, 0)).toString(), QStringLiteral("Пн–Пт, 09:00 – 18:00"));
        QCOMPARE(schedules.data(schedules.index(0, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("Пн–Пт, 09:00 – 18:00"));
        QVERIFY(!schedules.data(schedules.index(0, 1)).isValid());
        QVERIFY(!schedules.data(schedules.index(0, 0), Qt::ForegroundRole).isValid());
    }

    void headers()
    {
        models::monitors base;
        models::settings::monitors table;
        models::settings::schedules schedules;
        QCOMPARE(base.columnCount(), 2);
        QCOMPARE(base.headerData(0, Qt::Horizontal).toString(), QStringLiteral("№"));
        QCOMPARE(base.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Монитор"));
        QVERIFY(!base.headerData(2, Qt::Horizontal).isValid());
        QVERIFY(!base.headerData(3, Qt::Horizontal).isValid());
        QCOMPARE(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Монитор"));
        QCOMPARE(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Стартовое содержимое"));
        QCOMPARE(table.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Состояние окна"));
        QCOMPARE(schedules.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Интервал"));
        QVERIFY(!schedules.headerData(1, Qt::Horizontal).isValid());
        for (int section = 0; section < 4; ++section) {
            QVERIFY(!base.headerData(section, Qt::Vertical).isValid());
            QVERIFY(!table.headerData(section, Qt::Vertical).isValid());
            QVERIFY(!schedules.headerData(section, Qt::Vertical).isValid());
            QVERIFY(!table.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
        }
    }
};

QTEST_MAIN(test_profile_editor_models)
#include "test_profile_editor_models.moc"
