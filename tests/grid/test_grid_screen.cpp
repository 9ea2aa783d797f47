#include "../player/test_media.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VVideoRenderer.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>

namespace {

bool close_to(const QColor& a, const QColor& b)
{
    // H.264 in 4:2:0 and the conversion back to RGB move a colour by a few steps.
    constexpr int tolerance = 16;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The grid as a person sees it on a real (virtual) X display.
class grid_screen_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(!testmedia::path(testmedia::clip::color).isEmpty());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject media{{"folder", testmedia::folder()},
                                {"cameras", QJsonObject{{"1", testmedia::file_name(testmedia::clip::color)}}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        settings::manager* manager = settings::manager::instance();
        settings::user_settings user = manager->user_settings();
        user.common.player = 0;
        manager->set_user_settings(manager->current_account(), user);
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
    }

    // A camera of the server opened in a shown grid fills its cell with its picture.
    void the_shown_grid_has_the_camera_picture()
    {
        VGridView grid;
        grid.resize(640, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // From the archive, which the server sends as fast as it is read.
        grid.open_view({}, common::view::from_camera(common::camera::ident(QString(), 1)),
                       QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        auto* cell = qobject_cast<VGridPlayer*>(grid.widget_at_slot(0));
        QVERIFY(cell);
        QVERIFY(cell->thread());
        QTRY_VERIFY_WITH_TIMEOUT(cell->renderer()->is_loaded(), 30000);

        const QColor expected{QRgb(testmedia::color_rgb)};
        const QPoint centre = cell->mapTo(&grid, cell->rect().center());
        QColor seen;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QImage screen = grid.windowHandle()->screen()->grabWindow(grid.winId()).toImage();
                seen = screen.pixelColor(centre);
                return close_to(seen, expected);
            }(),
            qPrintable(QStringLiteral("%1 at the centre, %2 expected").arg(seen.name(), expected.name())), 20000);
        cell->prepare_close();
    }
};

VELUNAR_TEST(grid_screen_test)
#include "test_grid_screen.moc"
