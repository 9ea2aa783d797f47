#include "archive/timeline_accessibility.h"
#include "support/test_support.h"

#include <QtGui/QAccessible>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

// A widget of the time scale's class name, standing in for the timeline.
class VTimelineFlow : public QWidget
{
    Q_OBJECT
};

class timeline_accessibility_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { utils::accessibility::install_factory(); }

    void time_scale_is_a_named_slider()
    {
        VTimelineFlow flow;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&flow);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Slider);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Шкала времени"));
        QCOMPARE(accessible->object(), &flow);
    }

    void other_objects_keep_qt_interfaces()
    {
        QWidget plain;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&plain);
        QVERIFY(accessible);
        QVERIFY(accessible->role() != QAccessible::Slider);

        // The exact class name only (Qt asks again with the base classes' names).
        VTimelineFlow flow;
        QVERIFY(!utils::accessibility::factory(QStringLiteral("VTimelineFlowPreview"), &flow));
        QObject not_a_widget;
        QVERIFY(!utils::accessibility::factory(QStringLiteral("VTimelineFlow"), &not_a_widget));
        QVERIFY(!utils::accessibility::factory(QStringLiteral("VTimelineFlow"), nullptr));
        QVERIFY(!utils::accessibility::factory(QStringLiteral("vtimelineflow"), &plain));
    }
};

VELUNAR_TEST(timeline_accessibility_test)
#include "test_timeline_accessibility.moc"
