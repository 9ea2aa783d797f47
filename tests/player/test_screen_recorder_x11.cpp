// The screen recorder's own capture: x11grab on the virtual X screen the test runs on
// (640 × 480 under xvfb-run).
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "upload_support.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

class screen_recorder_x11_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void records_the_whole_screen()
    {
        if (qgetenv("DISPLAY").isEmpty())
            QSKIP("runs under xvfb-run");
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QTemporaryDir folder;
        upload_test::mode plain;
        plain.folder = folder.path();
        QVERIFY(upload_test::set_mode(server, plain));
        const int port = upload_test::start_listener(server);
        QVERIFY(port > 0);
        settings::manager::instance()->set_current_account(
            settings::account(server.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%")));

        int started = 0;
        screen_recorder::set_creation_hook([&](screen_recorder* recorder) {
            connect(recorder, &screen_recorder::started, this, [&] { ++started; }, Qt::QueuedConnection);
        });
        screen_recorder::start(QJsonArray{QStringLiteral("http://127.0.0.1:%1").arg(port)}, 42, 15, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(started, 1, 30000);
        QTest::qWait(2000); // two seconds of recording
        screen_recorder::stop();
        screen_recorder::set_creation_hook({});

        QList<upload_test::upload> uploads;
        QTRY_VERIFY_WITH_TIMEOUT((uploads = upload_test::uploads(server)).size() == 1 && !uploads.first().open,
                                 30000);
        QCOMPARE(upload_test::probe_streams(uploads.first().body_file), QStringList{QStringLiteral("h264,640,480")});
    }
};

VELUNAR_TEST(screen_recorder_x11_test)
#include "test_screen_recorder_x11.moc"
