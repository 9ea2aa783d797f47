// A camera dragged from the side-navigation model reaches a grid cell in edit mode.
#include "sidenav_fixture.h"

#include "grid/VGridPlayer.h"
#include "settings/manager.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QtTest>

using namespace sidenavtest;

class sidenav_drag_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        register_grid_widget_meta_types();
    }

    void a_grid_cell_in_edit_mode_takes_a_camera_row()
    {
        testsupport::temp_dir dir;
        const auto settings = make_settings(dir, false, false);
        QVERIFY(settings);
        sidenav_model model(nullptr, settings.get());
        model.add_camera_server(1, QStringLiteral("Главный"));
        model.add_cameras({camera(100, QString(), 5, QStringLiteral("Дверь"))}, tag(node_tag::cameras_server, 1));
        const tag door(node_tag::cameras_element, 100);
        std::unique_ptr<QMimeData> mime(
            model.mimeData({model.index_of(door, 0), model.index_of(door, 1), model.index_of(door, 2)}));
        QVERIFY(mime);

        VGridPlayer cell;
        cell.set_slot(0);
        cell.set_edit_mode(true);
        QList<storage::entry> received;
        connect(&cell, &VGridWidget::data_dropped, [&](const storage::entry& e) { received.append(e); });
        QDropEvent event(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Drops reach only the target of a running drag: the event goes to the cell directly.
        static_cast<QObject&>(cell).event(&event);
        QVERIFY(event.isAccepted());
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().key, storage::entry_key(QString(), storage::camera, 5));
    }
};

VELUNAR_TEST(sidenav_drag_test)
#include "test_sidenav_drag.moc"
