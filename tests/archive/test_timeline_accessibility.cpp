#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "archive/timeline_accessibility.h"
#include "support/test_support.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleValueInterface>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

#include <memory>

namespace {

const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};

} // namespace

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

    // The value is the position in seconds since 1970, between the left edge and live.
    void value_is_the_position()
    {
        QWidget owner;
        owner.resize(800, 60);
        auto* flow = new VTimelineFlow(&owner);
        flow->set_zoom_levels(levels);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(flow);
        QAccessibleValueInterface* value = accessible->valueInterface();
        QVERIFY(value);
        QCOMPARE(accessible->text(QAccessible::Value), QString());
        QVERIFY(!value->currentValue().isValid());
        QVERIFY(!value->maximumValue().isValid());
        QVERIFY(!value->minimumValue().isValid());
        QCOMPARE(value->minimumStepSize(), QVariant(qint64(1)));

        const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3 * 3600);
        auto* controller = new VTimelineController(flow, &owner);
        owner.show();
        flow->resize(800, 60);
        controller->setup_scale(at, 86400);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("05.03.2024 14:07:09"));
        QCOMPARE(value->currentValue(), QVariant(qint64(1709636829)));
        QCOMPARE(value->currentValue().type(), QVariant::LongLong);
        QCOMPARE(value->maximumValue(), QVariant(qint64(1709636829)));
        QCOMPARE(value->minimumValue(), QVariant(qint64(flow->left_time().toSecsSinceEpoch())));
        QVERIFY(value->minimumValue().toLongLong() < 1709636829);

        // A redraw only: the position stays; a text that is no number changes nothing.
        QSignalSpy redraws(flow, &VTimelineFlow::current_time_string);
        value->setCurrentValue(QStringLiteral("abc"));
        QCOMPARE(redraws.count(), 0);
        value->setCurrentValue(qint64(1709636829 - 3600));
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(value->currentValue(), QVariant(qint64(1709636829)));
    }
};

VELUNAR_TEST(timeline_accessibility_test)
#include "test_timeline_accessibility.moc"
