// Cameras of the test server in a grid: a time chosen on the grid's timeline reaches
// the server in each camera's stream request.
#include "api/client.h"
#include "archive/VTimeline.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class grid_timeline_server_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    // The "TS" items of the stream requests for a camera, in order.
    QStringList stamps_of(int camera)
    {
        QStringList stamps;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QStringLiteral("/api/getTranslationURL"), Qt::CaseInsensitive) == 0
                && r.value(QStringLiteral("CameraID")) == QString::number(camera))
                stamps << r.value(QStringLiteral("TS"));
        }
        return stamps;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
    }

    void a_chosen_time_reaches_the_stream_requests()
    {
        db::server* main = db::servers::instance()->find(QString());
        QVERIFY(main && main->server_time().isValid());
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(2, 1);
        view.cells = {common::view::cell(common::camera::ident(QString(), 1)),
                      common::view::cell(common::camera::ident(QString(), 3))};
        view.count = 2;
        VGridView grid;
        grid.open_view({}, view, QDateTime());
        // Live first: no archive moment.
        QTRY_VERIFY_WITH_TIMEOUT(stamps_of(1).size() >= 1 && stamps_of(3).size() >= 1, 20000);
        QVERIFY(stamps_of(1).first().isNull());
        QVERIFY(server.clear_requests());

        // A moment in the server's own time an hour ago.
        const QDateTime chosen = main->server_time().addSecs(-3600);
        emit grid.timeline_bar()->date_time_selected(chosen, false);
        const QString expected = QString::number(chosen.toSecsSinceEpoch());
        QTRY_VERIFY_WITH_TIMEOUT(stamps_of(1).contains(expected) && stamps_of(3).contains(expected), 20000);
        // A live request still on its way may come in between, but no other moment.
        for (const QString& stamp : stamps_of(1) + stamps_of(3)) {
            if (!stamp.isNull())
                QCOMPARE(stamp, expected);
        }
    }
};

VELUNAR_TEST(grid_timeline_server_test)
#include "test_grid_timeline_server.moc"
