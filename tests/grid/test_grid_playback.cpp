#include "../player/test_media.h"
#include "grid/VGridPlayer.h"
#include "grid/VVideoRenderer.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

// A camera of the test server played in a cell by a real player thread.
class grid_playback_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(!testmedia::path(testmedia::clip::quadrants).isEmpty());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject folder{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(folder).toJson(), "application/json").status, 200);
    }

    // The "player" setting picks the thread: 1 and 2 the HTTP(S)-FLV one.
    void player_setting_selects_the_thread_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("flv");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("other") << 7 << false;
    }

    void player_setting_selects_the_thread()
    {
        QFETCH(int, setting);
        QFETCH(bool, flv);
        QLabel renderer;
        VGridPlayer::player_data_struct data;
        data.camera = common::camera::ident(QString(), 7);
        std::unique_ptr<PlayerThread> thread(VGridPlayer::create_thread(setting, data, &renderer));
        QVERIFY(thread);
        QCOMPARE(dynamic_cast<PlayerH265Thread*>(thread.get()) != nullptr, flv);
    }

    void a_camera_plays_and_loading_ends_at_the_first_frame()
    {
        const QString address = server.base_url().toString() +
                                QStringLiteral("/media/archive/%1").arg(testmedia::file_name(testmedia::clip::quadrants));
        VGridPlayer cell;
        cell.resize(320, 180);
        cell.set_thread_factory([address](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(0, data, renderer);
            thread->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
            thread->resize(320, 180, true, common::camera::angle::none);
            return thread;
        });
        QList<VVideoRenderer::state> states_at_frames;
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 7);
        data->name = QStringLiteral("Вход");
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 7), data));
        QCOMPARE(cell.renderer()->current_state(), VVideoRenderer::state::loading);
        QCOMPARE(cell.state(), VGridPlayer::play_state::playing);
        QVERIFY(cell.thread());
        QTRY_VERIFY_WITH_TIMEOUT(cell.renderer()->is_loaded(), 20000);
        QVERIFY(!cell.renderer()->frame().isNull());
        // Closing stops the thread, which deletes itself once it has finished.
        QPointer<PlayerThread> thread = cell.thread();
        cell.prepare_close();
        QVERIFY(!cell.thread());
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 20000);
    }
};

VELUNAR_TEST(grid_playback_test)
#include "test_grid_playback.moc"
