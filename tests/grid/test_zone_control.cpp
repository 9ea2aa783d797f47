#include "grid/VZoneControl.h"
#include "support/test_support.h"

#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>

namespace {

// The drags started with source as their source object: each QDrag is made as its
// child and deleted later, after the drag (which, offscreen, ends at once).
int drags_of(QObject& source)
{
    return source.findChildren<QDrag*>(QString(), Qt::FindDirectChildrenOnly).size();
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The guard-zone control cell in its first form.
class zone_control_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { register_grid_widget_meta_types(); }

    // It binds to the key's server only; null data is fine; it always opens.
    void open_binds_to_the_server()
    {
        VZoneControl cell;
        QCOMPARE(cell.type(), int(common::grid::data_struct::zone_control));
        QVERIFY(cell.open(storage::entry_key(QStringLiteral("{s}"), storage::zone_control, 7), nullptr));
        QCOMPARE(cell.server(), QStringLiteral("{s}"));
        QCOMPARE(cell.key(), storage::entry_key(QStringLiteral("{s}"), storage::zone_control, 0));
        QCOMPARE(cell.data().key, cell.key());
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 3),
                          std::make_shared<common::grid::data_struct>(common::grid::data_struct::map)));
        QCOMPARE(cell.server(), QString());
        QCOMPARE(cell.key().type, int(storage::zone_control));
    }

    void grid_placement()
    {
        VZoneControl cell;
        cell.set_grid_placement(true);
        QCOMPARE(cell.property("placement").toString(), QStringLiteral("grid"));
        cell.set_grid_placement(false);
        QVERIFY(cell.property("placement").toString().isEmpty());
    }

    // In edit mode the zone list lets the mouse through to the cell, so a drag
    // starting on it drags the cell.
    void edit_mode_passes_the_list_by()
    {
        VZoneControl cell;
        QWidget* list = cell.tree()->viewport();
        QVERIFY(!list->testAttribute(Qt::WA_TransparentForMouseEvents));
        cell.set_edit_mode(true);
        QVERIFY(list->testAttribute(Qt::WA_TransparentForMouseEvents));
        cell.set_edit_mode(false);
        QVERIFY(!list->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void left_drag_data()
    {
        QTest::addColumn<bool>("edit_mode");
        QTest::addColumn<int>("distance");   // in drag distances, to the right
        QTest::addColumn<bool>("dragged");
        QTest::newRow("edit mode, the drag distance") << true << 1 << true;
        QTest::newRow("edit mode, short of it") << true << 0 << false;
        QTest::newRow("outside edit mode") << false << 1 << false;
    }

    // In edit mode a left-drag of the platform's drag distance drags the cell.
    void left_drag()
    {
        QFETCH(bool, edit_mode);
        QFETCH(int, distance);
        QFETCH(bool, dragged);
        VZoneControl cell;
        cell.resize(200, 150);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        cell.set_edit_mode(edit_mode);
        QCOMPARE(cell.edit_mode(), edit_mode);
        const QPoint start(50, 50);
        const QPoint end = start + QPoint(distance ? QApplication::startDragDistance() : QApplication::startDragDistance() - 1, 0);
        send_mouse(&cell, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send_mouse(&cell, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(drags_of(cell), dragged ? 1 : 0);
        QVERIFY(!VGridWidget::drag_in_progress());
        // At most one drag per press: moving on makes the one drag of edit mode, or none more.
        send_mouse(&cell, QEvent::MouseMove, end + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(drags_of(cell), edit_mode ? 1 : 0);
        send_mouse(&cell, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }
};

VELUNAR_TEST(zone_control_test)
#include "test_zone_control.moc"
