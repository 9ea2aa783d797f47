#include "../player/test_media.h"
#include "player_settings.h"
#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "archive/VTimeline.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VPlayerButtons.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "grid/VVideoRenderer.h"
#include "player/network_pool.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QTextDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A player thread that never reads a stream.
class idle_thread : public PlayerThread
{
public:
    explicit idle_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

// Threads of the process whose name begins with `name` (names are cut to 15 bytes).
int threads_named(const QByteArray& name)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && name.startsWith(comm.readAll().trimmed()))
            ++n;
    }
    return n;
}

// The next answer of "/api/GetUserSettings" carries this "MaxArchiveSpeed".
bool limit_speed(testsupport::test_server& server, int speed)
{
    return server.add_rule(
        testsupport::rule("/api/GetUserSettings").body(QJsonDocument(QJsonObject{{"MaxArchiveSpeed", speed}}).toJson()));
}

// An FLV copy of a clip in the media folder (ffmpeg remux); its name, empty on failure.
QString flv_copy(testmedia::clip which, const QString& name)
{
    const QString target = testmedia::folder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        return name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-v", "error", "-y", "-i", testmedia::path(which), "-c",
                                            "copy", "-f", "flv", target});
    if (!ffmpeg.waitForFinished(testsupport::process_deadline_ms) || ffmpeg.exitCode() != 0)
        return QString();
    return name;
}

// The "Attempts: N, ..." counts the cells logged since the mark.
QList<int> logged_attempts(qint64 mark)
{
    QList<int> out;
    static const QRegularExpression form(QStringLiteral("^Attempts: (\\d+), timeout"));
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::player)) {
        const QRegularExpressionMatch m = form.match(r.lines.join(QLatin1Char('\n')));
        if (m.hasMatch())
            out << m.captured(1).toInt();
    }
    return out;
}

// A cell of its own window whose threads are of the player kind and play the address.
struct stream_cell {
    QWidget window;
    VGridPlayer* cell = nullptr;
    int threads_made = 0;

    stream_cell(int kind, const QString& address, int data_limit_ms)
    {
        window.resize(800, 600);
        cell = new VGridPlayer(&window);
        cell->setGeometry(0, 0, 320, 180);
        cell->set_random_seconds([] { return 0; });
        cell->set_thread_factory([this, kind, address, data_limit_ms](const VGridPlayer::player_data_struct& data,
                                                                      QLabel* renderer) {
            ++threads_made;
            PlayerThread* thread = VGridPlayer::create_thread(kind, data, renderer);
            thread->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
            if (auto* flv = qobject_cast<PlayerH265Thread*>(thread))
                flv->setReadLimit(data_limit_ms);
            return thread;
        });
        window.show();
    }
    ~stream_cell() { close(); }

    bool open(uint camera)
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), camera);
        return cell->open(storage::entry_key(QString(), storage::camera, camera), data);
    }
    void close()
    {
        QPointer<PlayerThread> held = cell->thread();
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), testsupport::event_deadline_ms);
    }
};

// One row per player kind of the "player" setting.
void player_kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("RTSP/H.264 player") << 0;
    QTest::newRow("HTTP-FLV over Qt") << 1;
    QTest::newRow("HTTP-FLV over the HTTP library") << 2;
}

} // namespace

// Cameras of the test server in grid cells: played by a real player thread, their
// servers' archive speed limits, archive stills.
class grid_playback_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    // A second server of the registry.
    testsupport::test_server other;
    QString other_ident;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(!testmedia::path(testmedia::clip::quadrants).isEmpty());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject folder{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(folder).toJson(), "application/json").status, 200);

        // Both servers signed in, the first as the main server, each with no speed limit (0).
        QVERIFY2(other.start(), qPrintable(other.error_text()));
        QVERIFY(limit_speed(server, 0));
        QVERIFY(limit_speed(other, 0));
        db::servers* registry = db::servers::instance();
        QString failure;
        QVERIFY2(registry->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                               QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        QVERIFY2(registry->add(QStringLiteral("other"), other.address(), QStringLiteral("op"),
                               QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        for (const QString& ident : registry->idents()) {
            if (!ident.isEmpty())
                other_ident = ident;
        }
        QVERIFY(!other_ident.isEmpty());
    }

    // The timeline's maximum speed: the smallest limit of the view's servers.
    void the_maximum_archive_speed_comes_from_the_servers()
    {
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(2, 1);
        view.cells = {common::view::cell(common::camera::ident(QString(), 1)),
                      common::view::cell(common::camera::ident(other_ident, 2))};
        view.count = 2;
        VGridView grid;
        // No cell plays: this is about the speed.
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.open_view({}, view, QDateTime());
        QCOMPARE(grid.timeline_bar()->max_speed(), 16);

        QVERIFY(limit_speed(server, 8));
        QVERIFY(limit_speed(other, 4));
        for (db::server* known : db::servers::instance()->list())
            known->api()->reloadUserSettings();
        QCOMPARE(db::servers::instance()->find(other_ident)->api()->getUserInfo().max_archive_speed, 4);
        grid.open_view({}, view, QDateTime());
        QCOMPARE(grid.timeline_bar()->max_speed(), 4);

        // A camera of a server the registry does not know adds nothing.
        view.cells[1] = common::view::cell(common::camera::ident(QStringLiteral("{unknown}"), 2));
        grid.open_view({}, view, QDateTime());
        QCOMPARE(grid.timeline_bar()->max_speed(), 8);
    }

    // A camera opened in a grid cell takes its server's facts and the user's options.
    void opened_cameras_take_the_server_and_user_options()
    {
        settings::manager* manager = settings::manager::instance();
        const settings::user_settings saved = manager->user_settings();
        settings::user_settings user = saved;
        user.common.ratio = 1;
        common::camera::ident rotated(QString(), 1);
        rotated.data.rotation = common::camera::angle::cw90;
        user.cameras = {rotated};
        manager->set_user_settings(manager->current_account(), user);

        VGridView grid;
        grid.set_player_thread_factory([](const common::camera::ident& camera, QLabel*) { return new idle_thread(camera); });
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(2, 1);
        view.cells = {common::view::cell(common::camera::ident(QString(), 1)),
                      common::view::cell(common::camera::ident(QString(), 3))};
        view.count = 2;
        grid.open_view({}, view, QDateTime());
        auto* first = qobject_cast<VGridPlayer*>(grid.widget_at_slot(0));
        auto* speaker = qobject_cast<VGridPlayer*>(grid.widget_at_slot(1));
        QVERIFY(first && speaker);
        QVERIFY(first->thread() && speaker->thread());
        QCOMPARE(first->player_data().rotation, int(common::camera::angle::cw90));
        QCOMPARE(speaker->player_data().rotation, 0);
        QVERIFY(first->player_data().sound);
        QVERIFY(!first->player_data().speaker);
        QVERIFY(speaker->player_data().speaker);
        QVERIFY(first->buttons()->is_available(VPlayerButtons::btn_type::ratio));
        QVERIFY(!first->buttons()->is_available(VPlayerButtons::btn_type::mic));
        QVERIFY(speaker->buttons()->is_available(VPlayerButtons::btn_type::mic));
        // The analytics modules by the names the server gives them.
        QVERIFY(first->buttons()->is_available(VPlayerButtons::btn_type::analytics));
        QCOMPARE(first->buttons()->button(VPlayerButtons::btn_type::analytics)->toolTip(),
                 QStringLiteral("Видеоаналитика:\n • Подсчёт посетителей"));
        QVERIFY(!speaker->buttons()->is_available(VPlayerButtons::btn_type::analytics));

        user.common.ratio = 2;
        manager->set_user_settings(manager->current_account(), user);
        grid.open_view({}, view, QDateTime());
        QCOMPARE(grid.widget_at_slot(0), first);
        QVERIFY(!first->buttons()->is_available(VPlayerButtons::btn_type::ratio));
        manager->set_user_settings(manager->current_account(), saved);
    }

    // The live position is now in the time of the camera's server.
    void the_live_position_is_in_the_server_time()
    {
        utils::manual_clock clock;
        VGridPlayer cell(nullptr, &clock);
        cell.set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
            return new idle_thread(data.camera);
        });
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 1);
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 1), data));
        const QDateTime position = cell.current_translation_timestamp();
        QCOMPARE(position, clock.now());
        QCOMPARE(position.offsetFromUtc(),
                 db::servers::instance()->find(QString())->to_server_time(clock.now()).offsetFromUtc());

        data->camera = common::camera::ident(QStringLiteral("{unknown}"), 1);
        QVERIFY(cell.open(storage::entry_key(QStringLiteral("{unknown}"), storage::camera, 1), data));
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(cell.current_translation_timestamp().isNull());
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::player))
            logged = logged || r.lines.join(QLatin1Char('\n')) == QStringLiteral("Server not found for \"{unknown}/1\"");
        QVERIFY(logged);
    }

    // While a timeline is dragged the cell shows the server's archive still.
    void an_archive_still_from_the_server()
    {
        VGridPlayer cell;
        cell.resize(160, 90);
        cell.set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
            return new idle_thread(data.camera);
        });
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 1);
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 1), data));
        // Playing: the first frame has ended the loading state.
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit cell.thread()->onFrame(1, frame);
        QVERIFY(cell.renderer()->is_loaded());
        QSignalSpy wanted(&cell, &VGridPlayer::needCameraArchiveImage);
        cell.onRewindMode(true);
        cell.onRewindProcess(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        QCOMPARE(wanted.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(cell.renderer()->pixmap(Qt::ReturnByValue).toImage().pixelColor(1, 1) != QColor(Qt::green),
                                 20000);
        QCOMPARE(cell.renderer()->pixmap(Qt::ReturnByValue).size(), cell.renderer()->size());
        // The wait is over: the next position asks again.
        cell.onRewindProcess(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 1)));
        QCOMPARE(wanted.size(), 2);
    }

    // The "player" setting picks the thread: 1 and 2 the HTTP(S)-FLV one.
    void player_setting_selects_the_thread_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("flv");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("3") << 3 << false;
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

    // A playing cell is handed its pictures ready to paint: in the window's pixel
    // format at the size it shows them, each written by the player into one of a
    // few images that it shares with the cell instead of converting or copying every
    // picture, and painted without a copy or a conversion.
    void pictures_arrive_ready_to_paint()
    {
        const QString address = server.base_url().toString() +
                                QStringLiteral("/media/archive/%1").arg(testmedia::file_name(testmedia::clip::quadrants));
        // What the window paints from and pixmaps keep: the screen's format.
        QCOMPARE(QPixmap(1, 1).toImage().format(), QImage::Format_RGB32);
        QWidget window;
        window.resize(800, 600);
        auto* cell = new VGridPlayer(&window);
        cell->setGeometry(0, 0, 642, 362);
        cell->set_thread_factory([address](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(0, data, renderer);
            thread->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
            return thread;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 7);
        QVERIFY(cell->open(storage::entry_key(QString(), storage::camera, 7), data));
        PlayerThread* const thread = cell->thread();
        QVERIFY(thread);
        // Read on the decoding thread as each picture goes out, holding none of them.
        struct handed {
            QImage::Format format;
            QSize size;
            qint64 image; // the image the picture shares (its cache key's upper half)
            bool opaque;
        };
        QMutex mutex;
        QList<handed> pictures;
        connect(thread, &PlayerThread::onFrame, thread, [&](uint, const QPixmap& pixmap) {
            const QImage image = pixmap.toImage();
            const QRgb corner = reinterpret_cast<const QRgb*>(image.constBits())[0];
            QMutexLocker locker(&mutex);
            pictures << handed{image.format(), pixmap.size(), pixmap.cacheKey() >> 32, qAlpha(corner) == 255};
        }, Qt::DirectConnection);
        // The cell fits the picture to its renderer once the stream has started; the
        // renderer has the clip's shape.
        const QSize fitted = cell->renderer()->size() - QSize(2, 2);
        QCOMPARE(fitted, QSize(640, 360));
        QTRY_VERIFY_WITH_TIMEOUT(thread->outputSize() == fitted, 60000);
        const auto at_size = [&] {
            QMutexLocker locker(&mutex);
            QList<handed> result;
            for (const handed& h : qAsConst(pictures))
                if (h.size == fitted)
                    result << h;
            return result;
        };
        QTRY_VERIFY_WITH_TIMEOUT(at_size().size() >= 48, 60000);
        const QList<handed> delivered = at_size();
        QSet<qint64> images;
        for (const handed& h : delivered) {
            QCOMPARE(h.format, QImage::Format_RGB32);
            QVERIFY(h.opaque);
            images << h.image;
        }
        QVERIFY2(images.size() <= int(PlayerThread::max_kept_pictures),
                 qPrintable(QStringLiteral("%1 images for %2 pictures").arg(images.size()).arg(delivered.size())));

        // What the renderer shows is one of them, the colours in place; painting it
        // leaves it as it is.
        QTRY_VERIFY_WITH_TIMEOUT(cell->renderer()->frame().size() == fitted, 20000);
        const QPixmap frame = cell->renderer()->frame();
        QCOMPARE(frame.toImage().format(), QImage::Format_RGB32);
        const QImage before = frame.toImage();
        const uchar* const bits = before.constBits();
        const QImage painted = cell->renderer()->grab().toImage();
        QCOMPARE(cell->renderer()->frame().cacheKey(), frame.cacheKey());
        QCOMPARE(cell->renderer()->frame().toImage().constBits(), bits);
        const QPoint origin = QRect(QPoint(), cell->renderer()->size()).center() - QRect(QPoint(), fitted).center();
        const auto colour = [&](int x, int y) { return painted.pixelColor(origin + QPoint(x, y)); };
        const auto near = [](const QColor& c, int r, int g, int b) {
            return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
        };
        const int w = fitted.width();
        const int h = fitted.height();
        QVERIFY2(near(colour(w / 4, h / 4), 255, 0, 0), qPrintable(colour(w / 4, h / 4).name()));
        QVERIFY2(near(colour(3 * w / 4, h / 4), 0, 255, 0), qPrintable(colour(3 * w / 4, h / 4).name()));
        QVERIFY2(near(colour(w / 4, 3 * h / 4), 0, 0, 255), qPrintable(colour(w / 4, 3 * h / 4).name()));
        QVERIFY2(near(colour(3 * w / 4, 3 * h / 4), 255, 255, 255), qPrintable(colour(3 * w / 4, 3 * h / 4).name()));

        QPointer<PlayerThread> held = thread;
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), 20000);
    }

    // Cells playing live FLV over "player" 1 share network managers: at most six
    // streams each, since a manager opens at most six connections to one server and
    // a live stream never ends. Every cell gets its pictures, and the managers (each
    // with its connection thread) go with the streams.
    void playing_cells_share_network_managers()
    {
        const QString clip = QStringLiteral("grid_live.flv");
        {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-hide_banner", "-v", "error", "-y", "-i", testmedia::path(testmedia::clip::color), "-c", "copy",
                          "-f", "flv", testmedia::folder() + QLatin1Char('/') + clip});
            QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        }
        QJsonObject cameras;
        for (int id = 1; id <= 4; ++id)
            cameras.insert(QString::number(id), clip);
        const QJsonObject media{{"folder", testmedia::folder()}, {"cameras", cameras}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        settings::manager* manager = settings::manager::instance();
        const settings::user_settings saved = manager->user_settings();
        settings::user_settings user = saved;
        user.common.player = 1;
        manager->set_user_settings(manager->current_account(), user);

        // Seven cells: the server's four cameras, three of them twice.
        constexpr int cells = 7;
        common::view view;
        view.view_type = 1;
        view.grid = common::view::grid_config(3, 3);
        for (int i = 0; i < cells; ++i)
            view.cells.append(common::view::cell(common::camera::ident(QString(), uint(i % 4 + 1))));
        view.count = quint64(view.cells.size());
        int threads = 0;
        player::network_pool& pool = player::network_pool::current();
        QCOMPARE(pool.managers(), 0);
        {
            VGridView grid;
            grid.resize(640, 400);
            grid.show();
            grid.open_view({}, view, QDateTime());
            const auto playing = [&grid] {
                int n = 0;
                for (uint slot = 0; slot < uint(cells); ++slot) {
                    auto* cell = qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot));
                    if (cell && cell->renderer()->is_loaded())
                        ++n;
                }
                return n;
            };
            QTRY_COMPARE_WITH_TIMEOUT(playing(), cells, 60000);
            const int needed = (cells + player::network_pool::streams_per_manager - 1) / player::network_pool::streams_per_manager;
            // A cell that a loaded machine made reconnect holds no place for a moment.
            QTRY_VERIFY_WITH_TIMEOUT(pool.streams() == cells && pool.managers() == needed, 20000);
            threads = threads_named("QNetworkAccessManager thread");

            // A cell that stops frees its place. The managers left carry the six
            // streams: two as before, or one where a cell that a loaded machine made
            // reconnect left the second manager empty and came back to the first.
            qobject_cast<VGridPlayer*>(grid.widget_at_slot(0))->prepare_close();
            QTRY_COMPARE_WITH_TIMEOUT(pool.streams(), cells - 1, 20000);
            const int least = (cells - 1 + player::network_pool::streams_per_manager - 1)
                              / player::network_pool::streams_per_manager;
            QVERIFY2(pool.managers() >= least && pool.managers() <= needed,
                     qPrintable(QString::number(pool.managers())));
            grid.close_view();
            QTRY_COMPARE_WITH_TIMEOUT(pool.streams(), 0, 20000);
            QCOMPARE(pool.managers(), 0);
        }
        // The pool's managers had a connection thread each; the client's own stay.
        QTRY_COMPARE_WITH_TIMEOUT(threads - threads_named("QNetworkAccessManager thread"),
                                  (cells + player::network_pool::streams_per_manager - 1)
                                      / player::network_pool::streams_per_manager,
                                  20000);
        manager->set_user_settings(manager->current_account(), saved);
    }

    // A live stream that plays a while and then goes silent, five times over: each
    // start begins the ladder again, so every stall waits the first step, and the
    // camera plays on once the link holds.
    void a_stream_that_stalls_after_playing_keeps_its_attempts_at_one_data() { player_kinds(); }
    void a_stream_that_stalls_after_playing_keeps_its_attempts_at_one()
    {
        QFETCH(int, kind);
        // FFmpeg's own reader probes a still picture for long: it plays a moving clip.
        const testmedia::clip clip = kind == 0 ? testmedia::clip::h264_silent : testmedia::clip::quadrants;
        QVERIFY(!testmedia::path(clip).isEmpty());
        const QString name =
            kind == 0 ? testmedia::file_name(clip) : flv_copy(clip, QStringLiteral("stall_quadrants.flv"));
        QVERIFY(!name.isEmpty());
        const QString path = QStringLiteral("/media/live/%1").arg(name);
        const qint64 size = QFileInfo(testmedia::folder() + QLatin1Char('/') + name).size();
        // Part of the clip plays (2 of 4 s, or 10 of 60 s), then silence with the connection open.
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size / (kind == 0 ? 2 : 6)}, {"count", 0}}));
        const grid_test::player_settings settings(kind, 2);
        const qint64 mark = testsupport::journal_mark();
        stream_cell stream(kind, server.base_url().toString() + path, 2000);
        QVERIFY(stream.open(7));

        // Five plays that stalled, each noticed and reconnected; the sixth under way.
        QTRY_VERIFY_WITH_TIMEOUT(stream.threads_made >= 6, 5 * 60000);
        const QList<int> attempts = logged_attempts(mark);
        QVERIFY2(attempts.size() >= 5, qPrintable(QString::number(attempts.size())));
        for (int n : attempts)
            QCOMPARE(n, 1);
        // The link holds again: the camera plays.
        QVERIFY(server.reset());
        QTRY_VERIFY_WITH_TIMEOUT(stream.cell->renderer()->is_loaded(), testsupport::event_deadline_ms);
        QVERIFY(stream.cell->reconnect_attempts() <= 1);
    }

    // A stream of sound alone says so in the cell, once, and is not opened again and again.
    void a_stream_without_video_says_so_data() { player_kinds(); }
    void a_stream_without_video_says_so()
    {
        QFETCH(int, kind);
        const QString name = kind == 0 ? testmedia::file_name(testmedia::clip::audio_only)
                                       : flv_copy(testmedia::clip::audio_only, QStringLiteral("sound_only.flv"));
        QVERIFY(!name.isEmpty() && !testmedia::path(testmedia::clip::audio_only).isEmpty());
        const QString path = QStringLiteral("/media/live/%1").arg(name);
        // Neither the data time-out nor the reader's data limit is what is tested here:
        // long ones, so that a loaded machine's slow first bytes do not take a step of
        // the ladder before the stream is read.
        const grid_test::player_settings settings(kind, testsupport::event_deadline_ms / 1000);
        QVERIFY(server.clear_requests());
        const qint64 mark = testsupport::journal_mark();
        stream_cell stream(kind, server.base_url().toString() + path, testsupport::event_deadline_ms);
        QVERIFY(stream.open(7));
        const auto shown = [&] {
            QTextDocument document;
            document.setHtml(stream.cell->renderer()->text());
            return document.toPlainText();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("В потоке камеры нет видео"), testsupport::event_deadline_ms);
        QVERIFY(!stream.cell->thread());
        QCOMPARE(stream.cell->renderer()->current_state(), VVideoRenderer::state::idle);
        // No step of the ladder: only the periodic reopening, an hour away, stays.
        QVERIFY(logged_attempts(mark).isEmpty());
        QCOMPARE(stream.cell->reconnect_attempts(), 0);
        QVERIFY2(stream.cell->pending_reconnect_ms() >= VGridPlayer::default_reconnect_interval_min * 60000,
                 qPrintable(QString::number(stream.cell->pending_reconnect_ms())));
        QCOMPARE(stream.threads_made, 1);
    }

    // Under "player" 0 a cell whose camera stalls in the middle of the open still
    // answers a resize: nothing on the GUI thread waits for the stream. Should it
    // wait, a watchdog stops the player after 10 s, so the case fails and ends.
    void resizing_a_stalled_camera_never_waits_for_it()
    {
        // The clip is made before the camera opens: a missing clip answers 404 and the
        // player's reconnection pause grows past the test's patience.
        QVERIFY(!testmedia::path(testmedia::clip::h264_silent).isEmpty());
        const QString path = QStringLiteral("/media/live/%1").arg(testmedia::file_name(testmedia::clip::h264_silent));
        // Enough bytes for the open, not for the stream probe.
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 4096}, {"count", 0}}));
        const QString address = server.base_url().toString() + path;
        QWidget window;
        window.resize(800, 600);
        auto* cell = new VGridPlayer(&window);
        cell->setGeometry(0, 0, 320, 180);
        cell->set_thread_factory([address](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(0, data, renderer);
            thread->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
            return thread;
        });
        window.show();
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 7);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(cell->open(storage::entry_key(QString(), storage::camera, 7), data));
        PlayerThread* const thread = cell->thread();
        QVERIFY(thread);
        const auto probing = [mark] {
            for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::thread_p))
                if (r.lines.join(QLatin1Char('\n')).startsWith(QStringLiteral("openInput: avformat_open_input=")))
                    return true;
            return false;
        };
        // The open reaches the probe in well under a second alone; on a machine loaded
        // by a parallel test run it has taken 50 s.
        QTRY_VERIFY_WITH_TIMEOUT(probing(), 120000);

        std::atomic<bool> answered{false};
        std::atomic<bool> rescued{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !answered; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!answered) {
                rescued = true;
                thread->stop();
            }
        });
        cell->resize(640, 360);
        QCoreApplication::processEvents();
        answered = true;
        watchdog.join();
        QVERIFY2(!rescued, "the GUI thread waited for the stalled stream");
        QCOMPARE(thread->outputSize(), QSize(638, 358));

        QPointer<PlayerThread> held = thread;
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), 20000);
    }
};

VELUNAR_TEST(grid_playback_test)
#include "test_grid_playback.moc"
