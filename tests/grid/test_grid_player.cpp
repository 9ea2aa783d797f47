#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "db/caller/caller.h"
#include "db/preview_cache.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VPlayerButtons.h"
#include "grid/VVideoRenderer.h"
#include "grid/archive_picture.h"
#include "grid/player_messages.h"
#include "player/player_thread.h"
#include "player/video_analytics_client.h"
#include "player/video_analytics_detector.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QTextDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <vector>

#include <zlib.h>

namespace {

// A player thread that never reads a stream: the test speaks for it through its signals.
class fake_thread : public PlayerThread
{
public:
    explicit fake_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

// A thread whose read loop counts as running.
class reading_thread : public fake_thread
{
public:
    explicit reading_thread(const common::camera::ident& camera)
        : fake_thread(camera)
    {
        setReading(true);
    }
};

// A detector that counts its redraws.
class counting_detector : public VideoAnalyticsDetector
{
public:
    Module type() const override { return PlateDetection; }
    void updateFrame() override { ++updates; }
    int updates = 0;
};

QStringList messages_since(qint64 id)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::player))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

QString player_shown_text(const QString& rich)
{
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText();
}

std::shared_ptr<VGridPlayer::player_data_struct> camera_data(uint id, const QString& name = QStringLiteral("Вход"))
{
    auto data = std::make_shared<VGridPlayer::player_data_struct>();
    data->camera = common::camera::ident(QString(), id);
    data->name = name;
    return data;
}

// A cell on a manual clock whose threads are fakes it counts.
// The bytes of image in format.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray big_endian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// A real PNG of side x side black pixels (RGB), made row by row: about 750 KB for
// 16 000, where the decoded picture takes a gigabyte.
QByteArray black_png(quint32 side)
{
    const auto chunk = [](const char* type, const QByteArray& body) -> QByteArray {
        const QByteArray typed = QByteArray(type, 4) + body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        return big_endian(quint32(body.size())) + typed + big_endian(quint32(crc));
    };
    QByteArray header = big_endian(side) + big_endian(side);
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::vector<unsigned char> row(1 + 3 * size_t(side), 0); // filter byte "none", then black
    QByteArray packed;
    std::vector<unsigned char> out(1 << 16);
    for (quint32 y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), int(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed)
           + chunk("IEND", QByteArray());
}

// A small JPEG whose frame header claims width x height.
QByteArray jpeg_claiming(quint16 width, quint16 height)
{
    QImage small(32, 24, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes = encoded(small, "JPEG");
    const int frame = bytes.indexOf("\xFF\xC0");
    if (frame < 0)
        return QByteArray();
    qToBigEndian(height, bytes.data() + frame + 5);
    qToBigEndian(width, bytes.data() + frame + 7);
    return bytes;
}

// The process's peak resident memory in KiB since the last reset_peak_memory (-1 when
// the system does not tell).
qint64 peak_memory_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool reset_peak_memory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

struct cell_fixture {
    utils::manual_clock clock;
    VGridPlayer cell{nullptr, &clock};
    QList<QPointer<fake_thread>> threads;

    cell_fixture()
    {
        cell.set_random_seconds([] { return 0; });
        cell.set_thread_factory([this](const VGridPlayer::player_data_struct& data, QLabel*) {
            auto* thread = new fake_thread(data.camera);
            threads.append(thread);
            return thread;
        });
    }
    // Reports an error from the current thread.
    void fail(const QString& error)
    {
        QVERIFY(cell.thread());
        emit cell.thread()->onError(cell.camera().id, error);
    }
};

} // namespace

class grid_player_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void errors_back_off_and_then_stop()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.threads.size(), 1);
        const QList<int> expected = {1000,  2000,  3000,  5000,  5000,  5000,  30000, 30000, 30000, 30000, 60000,
                                     60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000};
        const qint64 mark = testsupport::journal_mark();
        for (int attempt = 1; attempt <= 20; ++attempt) {
            f.fail(attempt == 11 ? QStringLiteral("lost_connection") : QStringLiteral("<b>x</b>"));
            QCOMPARE(f.cell.pending_reconnect_ms(), expected.at(attempt - 1));
            QVERIFY(!f.cell.thread());
            if (attempt == 10)
                QVERIFY(!f.cell.renderer()->text().contains(QStringLiteral("повторить")));
            if (attempt == 11)
                QCOMPARE(player_shown_text(f.cell.renderer()->text()),
                         QStringLiteral("Ошибка получения данных от сервера\nНажмите, чтобы повторить попытку"));
            if (attempt == 12)
                QCOMPARE(player_shown_text(f.cell.renderer()->text()),
                         QStringLiteral("<b>x</b>\nНажмите, чтобы повторить попытку"));
            f.clock.advance(expected.at(attempt - 1));
            QCOMPARE(f.threads.size(), attempt + 1); // reopened
        }
        const QStringList messages = messages_since(mark);
        QVERIFY(messages.contains(QStringLiteral("Attempts: 1, timeout: 1000, camera: %1")
                                      .arg(f.cell.camera().to_string())));
        QVERIFY(messages.contains(QStringLiteral("Attempts: 20, timeout: 60000, camera: %1")
                                      .arg(f.cell.camera().to_string())));
        // The 21st schedules nothing; the periodic reopening of the last open is gone too.
        f.fail(QString());
        QCOMPARE(f.cell.pending_reconnect_ms(), 0);
        QVERIFY(messages_since(mark).contains(QStringLiteral("Attempts: 21, timeout: 0, camera: %1")
                                                  .arg(f.cell.camera().to_string())));
        f.clock.advance(2 * 3600 * 1000);
        QCOMPARE(f.threads.size(), 21);
    }

    // Each stream that shows a picture begins the ladder again: a stream that plays
    // and then drops always waits the first step; one that starts without a picture,
    // or never starts, climbs it.
    void each_start_begins_the_ladder_again()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        f.fail(QStringLiteral("lost_connection"));
        f.clock.advance(1000);
        emit f.cell.thread()->onStarted(7, 640, 360, 0, 0);
        QCOMPARE(f.cell.reconnect_attempts(), 1);
        for (int stall = 1; stall <= 5; ++stall) {
            emit f.cell.thread()->onStarted(7, 640, 360, 0, 0);
            emit f.cell.thread()->frame_pts_changed(0);
            QCOMPARE(f.cell.reconnect_attempts(), 0);
            f.clock.advance(8000);
            f.fail(QStringLiteral("lost_connection"));
            QCOMPARE(f.cell.reconnect_attempts(), 1);
            QCOMPARE(f.cell.pending_reconnect_ms(), 1000);
            f.clock.advance(1000);
        }
        const QList<int> delays = {2000, 3000, 5000};
        for (int delay : delays) {
            f.fail(QStringLiteral("lost_connection"));
            QCOMPARE(f.cell.pending_reconnect_ms(), delay);
            f.clock.advance(delay);
        }
    }

    void an_empty_error_reads_camera_not_answering()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        for (int attempt = 1; attempt <= 11; ++attempt) {
            f.fail(QString());
            f.clock.advance(f.cell.pending_reconnect_ms());
        }
        QVERIFY(player_shown_text(f.cell.renderer()->text()).startsWith(QStringLiteral("Камера не отвечает\n")));
    }

    void the_retry_link_after_a_lost_connection_fires_once()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        for (int attempt = 1; attempt <= 11; ++attempt) {
            f.fail(QStringLiteral("lost_connection"));
            if (attempt < 11)
                f.clock.advance(f.cell.pending_reconnect_ms());
        }
        QSignalSpy lost(&f.cell, &VGridPlayer::connectionLost);
        QSignalSpy selected(&f.cell, &VGridPlayer::dateTimeSelected);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(selected.size(), 1);
        QVERIFY(selected.first().at(0).toDateTime().isNull());
    }

    void the_nearest_archive_is_offered_and_nothing_scheduled()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        f.fail(QStringLiteral("2024-03-05 13:00:00"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        QCOMPARE(f.cell.pending_reconnect_ms(), 3600000); // the open's periodic reopening only
        QVERIFY(f.cell.renderer()->text().contains(
            QStringLiteral("Нажмите, чтобы открыть ближайший архив в<br/>13:00:00 05.03.2024")));
        QSignalSpy selected(&f.cell, &VGridPlayer::dateTimeSelected);
        f.cell.videoLabelClicked(QStringLiteral("#"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().at(0).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
    }

    void camera_not_found_ends_the_attempts()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QVERIFY(f.cell.buttons()->isVisibleTo(&f.cell));
        f.fail(QStringLiteral("Камера не найдена"));
        QCOMPARE(f.cell.reconnect_attempts(), 0);
        // Only the periodic reopening of the open stays.
        QCOMPARE(f.cell.pending_reconnect_ms(), 3600000);
        QCOMPARE(f.cell.renderer()->text(), QStringLiteral("Камера не найдена"));
        QVERIFY(!f.cell.buttons()->isVisibleTo(&f.cell));
    }

    void a_playing_cell_reopens_once_per_interval()
    {
        cell_fixture f;
        f.cell.set_random_seconds([] { return 59; });
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.cell.pending_reconnect_ms(), 3659000);
        const qint64 mark = testsupport::journal_mark();
        f.clock.advance(3658999);
        QCOMPARE(f.threads.size(), 1);
        f.clock.advance(1);
        QCOMPARE(f.threads.size(), 2);
        QVERIFY(messages_since(mark).contains(
            QStringLiteral("Reconnection for camera %1").arg(f.cell.camera().to_string())));
    }

    void an_unavailable_live_camera_starts_nothing()
    {
        cell_fixture f;
        f.cell.set_unavailable_check([](const common::camera::ident& c) { return c.id == 7; });
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7, "<i>Вход</i>")));
        QCOMPARE(f.threads.size(), 0);
        QCOMPARE(f.cell.renderer()->text(), QStringLiteral("<i>Вход</i>\n\nКамера недоступна"));
        QCOMPARE(f.cell.renderer()->textFormat(), Qt::PlainText);
        auto archive = camera_data(7);
        archive->live = false;
        archive->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), archive));
        QCOMPARE(f.threads.size(), 1);
    }

    void a_first_frame_ends_loading()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(f.cell.renderer()->current_state(), VVideoRenderer::state::loading);
        QCOMPARE(f.cell.state(), VGridPlayer::play_state::playing);
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(7, frame);
        QVERIFY(f.cell.renderer()->is_loaded());
        emit f.cell.thread()->buffering(true, 42.7f, true);
        QCOMPARE(f.cell.renderer()->caption(), QStringLiteral("Буферизация, 42%"));
    }

    void a_speed_change_keeps_the_position_reached_at_the_old_speed()
    {
        cell_fixture f;
        auto archive = camera_data(7);
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
        archive->live = false;
        archive->start_time = t;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), archive));
        QCOMPARE(f.cell.current_translation_timestamp(), t);
        // Stream time stamps in milliseconds; the first one is the origin.
        emit f.cell.thread()->frame_pts_changed(5000000);
        emit f.cell.thread()->frame_pts_changed(5010000);
        QCOMPARE(f.cell.frame_time_ms(), 10000.0);
        f.cell.set_speed(4);
        QCOMPARE(f.cell.player_data().start_time, t.addSecs(10));
        QCOMPARE(f.cell.player_data().speed, 4.0);
        QCOMPARE(f.threads.size(), 2);
        // The new thread starts its own origin.
        emit f.cell.thread()->frame_pts_changed(900000);
        emit f.cell.thread()->frame_pts_changed(901000);
        QCOMPARE(f.cell.current_translation_timestamp(), t.addSecs(10 + 4));
    }

    // The analytics event client runs only for a live stream of a camera with
    // analytics modules whose analytics are shown.
    void the_analytics_client_starts_with_the_stream_data()
    {
        QTest::addColumn<bool>("modules");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("client");
        QTest::newRow("all") << true << true << true << true;
        QTest::newRow("no modules") << false << true << true << false;
        QTest::newRow("not shown") << true << false << true << false;
        QTest::newRow("archive") << true << true << false << false;
    }

    void the_analytics_client_starts_with_the_stream()
    {
        QFETCH(bool, modules);
        QFETCH(bool, shown);
        QFETCH(bool, live);
        QFETCH(bool, client);
        cell_fixture f;
        auto data = camera_data(7);
        data->light_stream = true;
        data->analytics = QJsonObject{{"Modules", modules ? QJsonArray{QJsonObject{{"algorithm", "motion"}}} : QJsonArray()}};
        if (!live) {
            data->live = false;
            data->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        }
        f.cell.set_show_analytics(shown);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), data));
        // Shown analytics need the main stream.
        QCOMPARE(f.cell.player_data().light_stream, !(modules && shown));
        QVERIFY(!f.cell.analytics_client());
        const QString path = QStringLiteral("http://127.0.0.1:9/live/7");
        emit f.cell.thread()->onConnected(path);
        QCOMPARE(f.cell.analytics_client() != nullptr, client);
        if (client)
            QCOMPARE(f.cell.analytics_client()->address(), QUrl(path));
    }

    void analytics_events_reach_the_thread_in_order()
    {
        cell_fixture f;
        QList<QPair<PlayerThread*, QJsonObject>> received;
        f.cell.set_analytics_sink([&](PlayerThread* thread, const QJsonObject& event) { received.append({thread, event}); });
        auto data = camera_data(7);
        data->analytics = QJsonObject{{"Modules", QJsonArray{QJsonObject{{"algorithm", "motion"}}}}};
        f.cell.set_show_analytics(true);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), data));
        emit f.cell.thread()->onConnected(QStringLiteral("http://127.0.0.1:9/live/7"));
        QPointer<VideoAnalyticsClient> client = f.cell.analytics_client();
        QVERIFY(client);
        QPushButton* button = f.cell.buttons()->button(VPlayerButtons::btn_type::analytics);

        emit client->error();
        QCOMPARE(button->property("error").toBool(), true);
        emit client->dataReceived(QStringLiteral(R"([{"n": 1}, {"n": 2}, {"n": 3}])"));
        QCOMPARE(received.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(received.at(i).first, f.cell.thread());
            QCOMPARE(received.at(i).second.value("n").toInt(), i + 1);
        }
        QCOMPARE(button->property("error").toBool(), false);
        emit client->dataReceived(QStringLiteral(R"({"n": 4})"));
        QCOMPARE(received.size(), 4);
        emit client->error();
        // Not JSON, or neither an object nor an array: dropped, and no longer an error.
        emit client->dataReceived(QStringLiteral("not json"));
        emit client->dataReceived(QStringLiteral("5"));
        QCOMPARE(received.size(), 4);
        QCOMPARE(button->property("error").toBool(), false);

        // A pause stops and deletes the client.
        f.cell.pause();
        QVERIFY(!f.cell.analytics_client());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(client.isNull());
    }

    // The red border of a data fault, drawn only with the debug setting "mark_faulted".
    void a_data_fault_marks_the_cell_when_asked_data()
    {
        QTest::addColumn<bool>("mark_faulted");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void a_data_fault_marks_the_cell_when_asked()
    {
        QFETCH(bool, mark_faulted);
        settings::manager* manager = settings::manager::instance();
        settings::debug_settings debug = manager->debug_settings();
        debug.cameras.mark_faulted = mark_faulted;
        manager->set_debug_settings(debug);
        cell_fixture f;
        f.cell.resize(200, 100);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        emit f.cell.thread()->data_fault();
        QCOMPARE(f.cell.is_marked_faulted(), mark_faulted);
        const QImage picture = f.cell.grab().toImage();
        const QColor border(0xdf, 0x35, 0x07);
        QCOMPARE(picture.pixelColor(0, 50) == border, mark_faulted);
        QCOMPARE(picture.pixelColor(100, 99) == border, mark_faulted);
        QVERIFY(picture.pixelColor(100, 50) != border);
        debug.cameras.mark_faulted = false;
        manager->set_debug_settings(debug);
    }

    // Still pictures while a timeline is dragged: one request at a time.
    void rewind_stills()
    {
        cell_fixture f;
        f.cell.resize(160, 90);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QSignalSpy wanted(&f.cell, &VGridPlayer::needCameraArchiveImage);
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
        f.cell.onRewindProcess(t);
        QCOMPARE(wanted.size(), 0); // not in rewind mode
        f.cell.onRewindMode(true);
        f.cell.onRewindProcess(t);
        f.cell.onRewindProcess(t.addSecs(1));
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(wanted.first().at(1).toDateTime(), t);

        QImage still(8, 8, QImage::Format_RGB32);
        still.fill(QColor(0, 0, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        still.save(&buffer, "PNG");
        // Another camera's picture changes nothing.
        f.cell.onCameraArchiveImage(common::camera::ident(QString(), 8), png);
        f.cell.onRewindProcess(t.addSecs(2));
        QCOMPARE(wanted.size(), 1);
        f.cell.onCameraArchiveImage(common::camera::ident(QString(), 7), png);
        // Frames of the stream stay off the picture in rewind mode, yet are counted.
        QSignalSpy counted(&f.cell, &VGridPlayer::decrement_frame_signals);
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(7, frame);
        QCOMPARE(counted.size(), 1);
        // The picture is decoded aside: shown when ready.
        const auto centre = [&f] {
            const QImage now = f.cell.renderer()->pixmap(Qt::ReturnByValue).toImage();
            return now.isNull() ? QColor() : now.pixelColor(now.width() / 2, now.height() / 2);
        };
        QTRY_COMPARE_WITH_TIMEOUT(centre(), QColor(0, 0, 255), testsupport::event_deadline_ms);
        const QPixmap shown = f.cell.renderer()->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.size(), f.cell.renderer()->size());
        QCOMPARE(shown.toImage().pixelColor(1, 1), QColor(0, 0, 255));
        f.cell.onRewindProcess(t.addSecs(3));
        QCOMPARE(wanted.size(), 2);
        // An empty answer only ends the wait.
        f.cell.onCameraArchiveImage(common::camera::ident(QString(), 7), QByteArray());
        f.cell.onRewindProcess(t.addSecs(4));
        QCOMPARE(wanted.size(), 3);
    }

    // Archive pictures as the server's bytes reach the cell, through the forwarder's
    // queued signal: a picture claiming 16 000 x 16 000 pixels is refused before it
    // is decoded (the picture shown stays, memory does not grow by the picture, the
    // wait ends); one within the bound is shown at the cell's size.
    void archive_pictures_are_bounded_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("shown");
        QVERIFY(16000LL * 16000 > grid::max_archive_picture_pixels);
        QVERIFY(3840LL * 2160 <= grid::max_archive_picture_pixels);
        QImage frame(3840, 2160, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QTest::newRow("PNG of 16 000 x 16 000") << black_png(16000) << false;
        QTest::newRow("small JPEG claiming 16 000 x 16 000") << jpeg_claiming(16000, 16000) << false;
        QTest::newRow("JPEG of 3 840 x 2 160") << encoded(frame, "JPEG") << true;
        QTest::newRow("not a picture") << QByteArray("<html>no picture</html>") << false;
    }

    void archive_pictures_are_bounded()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, shown);
        QVERIFY(!data.isEmpty());
        cell_fixture f;
        f.cell.resize(160, 90);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QSignalSpy wanted(&f.cell, &VGridPlayer::needCameraArchiveImage);
        const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
        f.cell.onRewindMode(true);
        f.cell.onRewindProcess(t);
        QCOMPARE(wanted.size(), 1);
        QPixmap before(f.cell.renderer()->size());
        before.fill(QColor(0, 0, 255));
        f.cell.renderer()->setPixmap(before);

        const bool reset = reset_peak_memory();
        const qint64 start_kib = peak_memory_kib();
        const bool measured = reset && start_kib > 0;
        emit api::caller::instance()->onGetCameraArchiveImage(common::camera::ident(QString(), 7), data);
        QCoreApplication::sendPostedEvents();
        // Decoded aside: the wait ends when the picture is shown or dropped, and the
        // next drag step then asks again.
        QTRY_COMPARE_WITH_TIMEOUT((f.cell.onRewindProcess(t.addSecs(1)), wanted.size()), 2, testsupport::event_deadline_ms);
        const qint64 grown_kib = peak_memory_kib() - start_kib;

        const QImage now = f.cell.renderer()->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(now.size(), f.cell.renderer()->size());
        const QColor centre = now.pixelColor(now.width() / 2, now.height() / 2);
        if (shown)
            QVERIFY2(centre.red() > 200 && centre.blue() < 60, qPrintable(centre.name()));
        else
            QCOMPARE(centre, QColor(0, 0, 255));
        // Decoding either bomb whole takes about a gigabyte.
        if (measured)
            QVERIFY2(grown_kib < 200 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown_kib)));
        else
            qWarning("peak memory not measured here");
    }

    void frames_count_for_the_own_camera_of_an_open_cell_only()
    {
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QSignalSpy counted(&f.cell, &VGridPlayer::decrement_frame_signals);
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(8, frame);
        QCOMPARE(counted.size(), 0);
        QCOMPARE(f.cell.renderer()->current_state(), VVideoRenderer::state::loading);
        emit f.cell.thread()->onFrame(7, frame);
        QCOMPARE(counted.size(), 1);
        QPointer<fake_thread> old = f.threads.last();
        f.cell.prepare_close();
        emit old->onFrame(7, frame);
        QCOMPARE(counted.size(), 1);
    }

    // A time past the server's own: forward play stops with no picture, reverse
    // play starts at the server's time.
    void a_future_time_data()
    {
        QTest::addColumn<int>("offset_s"); // from the server's time
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<int>("start_offset_s");
        QTest::newRow("past, forward") << -3600 << false << true << -3600;
        QTest::newRow("future, forward") << 3600 << false << false << 0;
        QTest::newRow("future, reverse") << 3600 << true << true << 0;
    }

    void a_future_time()
    {
        QFETCH(int, offset_s);
        QFETCH(bool, reverse);
        QFETCH(bool, reopened);
        QFETCH(int, start_offset_s);
        cell_fixture f;
        const QDateTime now(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
        f.cell.set_server_time_source([now](const common::camera::ident&) { return now; });
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(7, frame);
        f.cell.play_from(now.addSecs(offset_s), reverse);
        if (reopened) {
            QCOMPARE(f.threads.size(), 2);
            QCOMPARE(f.cell.state(), VGridPlayer::play_state::playing);
            QCOMPARE(f.cell.player_data().start_time, now.addSecs(start_offset_s));
            QCOMPARE(f.cell.player_data().reverse, reverse);
            QVERIFY(!f.cell.player_data().live);
        } else {
            QCOMPARE(f.threads.size(), 1);
            QVERIFY(!f.cell.thread());
            QCOMPARE(f.cell.state(), VGridPlayer::play_state::paused);
            QVERIFY(f.cell.renderer()->pixmap(Qt::ReturnByValue).isNull());
        }
        // Live again.
        f.cell.play_from(QDateTime(), false);
        QVERIFY(f.cell.player_data().live);
        QCOMPARE(f.cell.state(), VGridPlayer::play_state::playing);
    }

    // Changes of the settings reach the cell through the manager's queued notice.
    void settings_changes_reach_the_cell()
    {
        settings::manager* manager = settings::manager::instance();
        cell_fixture f;
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        const bool extended = manager->extended_debug();
        manager->set_extended_debug(!extended);
        settings::user_settings user = manager->user_settings();
        const bool info = user.common.stream_info;
        user.common.stream_info = !info;
        manager->set_user_settings(manager->current_account(), user);
        QTRY_COMPARE_WITH_TIMEOUT(f.cell.extended_debug_enabled(), !extended, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.cell.stream_info_enabled(), !info, testsupport::event_deadline_ms);
        manager->set_extended_debug(extended);
        user.common.stream_info = info;
        manager->set_user_settings(manager->current_account(), user);
        QTRY_COMPARE_WITH_TIMEOUT(f.cell.stream_info_enabled(), info, testsupport::event_deadline_ms);
    }

    void a_quick_player_keeps_no_camera_in_the_view()
    {
        VGridQuickPlayer cell;
        cell.set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) { return new fake_thread(data.camera); });
        QCOMPARE(cell.type(), int(common::grid::data_struct::quick_player));
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QCOMPARE(cell.camera().id, 7u);
        QCOMPARE(cell.data(), common::view_cell::make_quick_player());
        QVERIFY(!cell.data().camera.is_valid());
    }

    // What the bar offers follows the camera, and some of it live play only.
    void buttons_follow_the_camera_and_live_play_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("archive") << false;
    }

    void buttons_follow_the_camera_and_live_play()
    {
        QFETCH(bool, live);
        cell_fixture f;
        auto data = camera_data(7);
        data->devices = QJsonArray{QJsonObject{{"ID", 1}, {"Name", "Ворота"}}};
        data->analytics = QJsonObject{{"AllowedModules", QJsonArray{QJsonObject{{"algorithm", "traffic"}}}}};
        data->speaker = true;
        if (!live) {
            data->live = false;
            data->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        }
        f.cell.set_show_analytics(true);
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), data));
        VPlayerButtons* bar = f.cell.buttons();
        QVERIFY(bar->is_available(VPlayerButtons::btn_type::analytics));
        QVERIFY(bar->button(VPlayerButtons::btn_type::analytics)->isChecked());
        QVERIFY(bar->is_available(VPlayerButtons::btn_type::devices));
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::ptz));
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::volume));
        QCOMPARE(bar->is_available(VPlayerButtons::btn_type::mic), live);
        for (VPlayerButtons::btn_type type : {VPlayerButtons::btn_type::analytics, VPlayerButtons::btn_type::devices, VPlayerButtons::btn_type::ptz,
                                              VPlayerButtons::btn_type::quality})
            QCOMPARE(bar->button(type)->isEnabled(), live);
        // No server lists the module here: the title alone.
        QCOMPARE(bar->button(VPlayerButtons::btn_type::analytics)->toolTip(),
                 live ? QStringLiteral("Видеоаналитика:") : QStringLiteral("Не доступно в архиве"));
        // The volume button comes with sound in the stream.
        emit f.cell.thread()->onStarted(7, 640, 360, 8000, 1);
        QVERIFY(bar->is_available(VPlayerButtons::btn_type::volume));
        emit f.cell.thread()->onStarted(7, 640, 360, 0, 0);
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::volume));

        // Without allowed modules or devices those buttons go.
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::analytics));
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::devices));
        QVERIFY(!bar->is_available(VPlayerButtons::btn_type::message));
    }

    // Detectors redraw only while the current thread reads.
    void detector_updates_come_from_a_reading_thread()
    {
        utils::manual_clock clock;
        VGridPlayer cell(nullptr, &clock);
        bool reading = false;
        cell.set_thread_factory([&](const VGridPlayer::player_data_struct& data, QLabel*) -> PlayerThread* {
            if (reading)
                return new reading_thread(data.camera);
            return new fake_thread(data.camera);
        });
        counting_detector detector;
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        const qint64 mark = testsupport::journal_mark();
        emit cell.thread()->onVaDetectorUpdateFrame(&detector);
        QCOMPARE(detector.updates, 0);
        QVERIFY(messages_since(mark).contains(QStringLiteral("Thread stopped, not calling detector->updateFrame()")));

        reading = true;
        QPointer<PlayerThread> old = cell.thread();
        QVERIFY(cell.open(storage::entry_key(QString(), storage::camera, 7), camera_data(7)));
        emit cell.thread()->onVaDetectorUpdateFrame(&detector);
        emit cell.thread()->onVaDetectorUpdateFrame(nullptr);
        QCOMPARE(detector.updates, 1);
        // A replaced thread is not heard.
        if (old)
            emit old->onVaDetectorUpdateFrame(&detector);
        QCOMPARE(detector.updates, 1);
    }

    // Closing a live cell that shows video keeps its picture as the camera's preview.
    void closing_keeps_the_preview_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("previews");
        QTest::addColumn<bool>("stored");
        QTest::newRow("live") << true << true << true;
        QTest::newRow("archive") << false << true << false;
        QTest::newRow("previews off") << true << false << false;
    }

    void closing_keeps_the_preview()
    {
        QFETCH(bool, live);
        QFETCH(bool, previews);
        QFETCH(bool, stored);
        static uint next_camera = 100;
        const uint id = ++next_camera;
        cell_fixture f;
        f.cell.set_preview_enabled(previews);
        auto data = camera_data(id);
        if (!live) {
            data->live = false;
            data->start_time = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        }
        QVERIFY(f.cell.open(storage::entry_key(QString(), storage::camera, id), data));
        QPixmap frame(16, 9);
        frame.fill(Qt::green);
        emit f.cell.thread()->onFrame(id, frame);
        f.cell.prepare_close();
        QCOMPARE(f.cell.state(), VGridPlayer::play_state::idle);
        const QPixmap preview = db::cache::preview::instance()->get(data->camera);
        QCOMPARE(!preview.isNull(), stored);
        if (stored)
            QCOMPARE(preview.toImage().pixelColor(1, 1), QColor(Qt::green));
    }

    void null_or_wrong_data_changes_nothing()
    {
        cell_fixture f;
        const storage::entry_key key(QString(), storage::camera, 7);
        QVERIFY(f.cell.open(key, camera_data(7)));
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 8), nullptr));
        QVERIFY(!f.cell.open(storage::entry_key(QString(), storage::camera, 8),
                             std::make_shared<common::grid::data_struct>(common::grid::data_struct::map)));
        QVERIFY(messages_since(mark).contains(QStringLiteral("Wrong data type: supplied map for player, won't open")));
        QCOMPARE(f.cell.key(), key);
        QCOMPARE(f.threads.size(), 1);
    }
};

VELUNAR_TEST(grid_player_test)
#include "test_grid_player.moc"
