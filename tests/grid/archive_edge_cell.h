// A camera cell on the test's clock over the test server's made archive, and the
// moment that each of its pictures shows, read back from the picture.
#pragma once

#include "core/utils/manual_clock.h"
#include "grid/VGridPlayer.h"
#include "player/player_thread.h"
#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

// Named, not anonymous: the test's lambdas capture these types.
namespace archive_edges {

// The archive moment the cells open at, in the main server's time.
const QDateTime opened_at(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
// How far the test's clock moves per step, and how long a step waits at most for a
// picture before the clock moves on.
constexpr int clock_step_ms = 100;
constexpr int catch_up_ms = 30;
// What FFmpeg reads of an MPEG-TS stream's end as it opens it (its duration from the
// last time stamps), with room.
constexpr qint64 ffmpeg_end_read = 260000;
// The user's "stream_data_timeout".
constexpr int data_timeout_s = 10;

// The made archive's picture (tools/testserver/archive_clip.h): 4 rows of 32 blocks,
// the highest bit first; row 0 the moment's seconds, row 1 its milliseconds, row 2
// the picture's number in its stream, row 3 the pattern 1010...
struct moment {
    qint64 ms = 0;     // the moment, milliseconds as "TS" counts seconds
    quint32 number = 0;
};

inline std::optional<moment> read_picture(const QImage& image)
{
    if (image.width() < 64 || image.height() < 8)
        return std::nullopt;
    const auto row = [&](int r) {
        quint32 bits = 0;
        for (int c = 0; c < 32; ++c) {
            const int x = int((c + 0.5) * image.width() / 32);
            const int y = int((r + 0.5) * image.height() / 4);
            bits = (bits << 1) | (qGray(image.pixel(x, y)) > 128 ? 1U : 0U);
        }
        return bits;
    };
    if (row(3) != 0xAAAAAAAAU)
        return std::nullopt;
    const quint32 ms = row(1);
    if (ms > 999)
        return std::nullopt;
    return moment{qint64(row(0)) * 1000 + ms, row(2)};
}

// A cell on the test's clock; for each picture of the current thread, the moment it
// shows and the moment the cell says it shows, both as "TS" milliseconds.
struct edge_cell {
    utils::manual_clock clock;
    QWidget window;
    VGridPlayer* cell = nullptr;
    qint64 ts0 = 0; // "TS" of opened_at
    int threads = 0;
    QList<QList<double>> pts; // the frame times each thread reported, in ms
    struct seen {
        int thread = 0;
        moment shown;      // read from the picture
        qint64 said_ms = 0; // the cell's position
    };
    QList<seen> pictures;
    int unreadable = 0;
    QStringList errors;

    edge_cell(int player, qint64 ts_of_opened)
        : ts0(ts_of_opened)
    {
        window.resize(400, 300);
        cell = new VGridPlayer(&window, &clock);
        cell->setGeometry(0, 0, 320, 180);
        cell->set_random_seconds([] { return 0; });
        cell->set_reconnect_interval_minutes(60);
        cell->set_thread_factory([this, player](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(player, data, renderer);
            thread->setClock(&clock);
            const int index = threads++;
            pts.append(QList<double>());
            QObject::connect(thread, &PlayerThread::frame_pts_changed, cell,
                             [this, index](double ms) { pts[index].append(ms); });
            // Queued after the cell's own handling of the frame's time.
            QObject::connect(thread, &PlayerThread::onFrame, cell, [this, index, thread](uint, const QPixmap& picture) {
                if (cell->thread() != thread)
                    return;
                const std::optional<moment> m = read_picture(picture.toImage());
                if (!m) {
                    ++unreadable;
                    return;
                }
                pictures.append({index, *m, said_ms()});
            });
            QObject::connect(thread, &PlayerThread::onError, cell, [this](uint, const QString& e) { errors << e; });
            return thread;
        });
        window.show();
    }
    ~edge_cell()
    {
        QPointer<PlayerThread> held = cell->thread();
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), testsupport::event_deadline_ms);
    }

    qint64 said_ms() const { return ts0 * 1000 + opened_at.msecsTo(cell->current_translation_timestamp()); }

    bool open(uint camera, double speed, bool reverse)
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), camera);
        data->start_time = opened_at;
        data->live = false;
        data->speed = speed;
        data->reverse = reverse;
        return cell->open(storage::entry_key(QString(), storage::camera, camera), data);
    }

    // Moves the clock on step by step until `done` holds; false when it still does
    // not after `limit_ms` of the clock.
    template <typename F>
    bool run_until(F done, qint64 limit_ms, int step_ms = clock_step_ms)
    {
        for (qint64 ran = 0; ran <= limit_ms; ran += step_ms) {
            if (done())
                return true;
            const int before = pictures.size() + unreadable;
            clock.advance(step_ms);
            QElapsedTimer waited;
            waited.start();
            do
                QTest::qWait(1);
            while (pictures.size() + unreadable == before && waited.elapsed() < catch_up_ms);
        }
        return done();
    }
};

} // namespace archive_edges
