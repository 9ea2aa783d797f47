#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "demuxed_clip.h"
#include "player/avthread.h"
#include "support/test_support.h"
#include "test_media.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtTest/QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace {

// Steady time that moves one second at every reading: every frame is late, so a
// decoding thread runs as fast as it decodes, without waiting for real time.
class racing_clock final : public utils::clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }
    steady_point steady() const override { return steady_point(std::chrono::seconds(++readings)); }
    void single_shot(int, QObject*, std::function<void()>) override { qFatal("racing_clock has no timers"); }

private:
    mutable std::atomic<long long> readings{1000};
};

struct frame_deleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// What a video thread handed over, counted on its own thread.
struct video_watch {
    std::atomic<int> frames{0};
    std::atomic<int> mode_changes{0};
    QMutex mutex;
    QList<uint64_t> pts;
    QList<QPair<float, uint>> drained;

    void watch(VideoThread* thread)
    {
        QObject::connect(thread, &VideoThread::video_frame_decoded, thread,
                         [this](uint64_t p, uint) {
                             QMutexLocker locker(&mutex);
                             pts << p;
                             ++frames;
                         },
                         Qt::DirectConnection);
        QObject::connect(thread, &AVThread::settings_changed, thread, [this] { ++mode_changes; },
                         Qt::DirectConnection);
        QObject::connect(thread, &AVThread::fast_forwarding, thread,
                         [this](float stored, uint target) {
                             QMutexLocker locker(&mutex);
                             drained << qMakePair(stored, target);
                         },
                         Qt::DirectConnection);
    }
};

bool journal_has(qint64 since, const QString& text)
{
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::thread_p)) {
        if (r.lines.contains(text))
            return true;
    }
    return false;
}

void stop_and_wait(AVThread* thread)
{
    thread->stop();
    QVERIFY(thread->wait(testsupport::event_deadline_ms));
}

// Stops the thread when the test function returns, passed or not: a failed check
// returns at once, and a thread still running when it is destroyed ends the process.
// Declared after everything the thread's handlers touch, so it goes first.
struct thread_stopper {
    AVThread* thread;
    ~thread_stopper()
    {
        thread->stop();
        thread->wait(testsupport::event_deadline_ms);
    }
};

// A video thread on a clip's stream, paced by `clock`, with a watch on what it hands
// over. The decoder starts afresh. Going, it stops the thread before anything of its
// own goes; a test whose handlers touch its later locals also declares a
// thread_stopper after them.
struct video_rig {
    video_rig(testmedia::demuxed_clip& clip, utils::clock* clock)
        : frame(av_frame_alloc())
        , thread(QStringLiteral("test"), flushed(clip.video_context), &clip.video_time_base, frame.get())
    {
        thread.set_clock(clock);
        watch.watch(&thread);
    }
    ~video_rig()
    {
        thread.stop();
        thread.wait(testsupport::event_deadline_ms);
    }
    static AVCodecContext* flushed(AVCodecContext* context)
    {
        avcodec_flush_buffers(context);
        return context;
    }

    std::unique_ptr<AVFrame, frame_deleter> frame;
    VideoThread thread;
    video_watch watch;
};

// A manual clock that, once armed, moves `step` ms right after answering the next
// reading: the move lands between two readings of one pacing step, as a clock moved
// from outside does when the thread reading it is preempted there.
class moving_after_reading_clock final : public utils::clock
{
public:
    explicit moving_after_reading_clock(qint64 step)
        : step(step)
    {
    }
    QDateTime now() const override { return inner.now(); }
    steady_point steady() const override
    {
        const steady_point reading = inner.steady();
        if (armed.exchange(false))
            inner.advance(step);
        return reading;
    }
    void single_shot(int, QObject*, std::function<void()>) override { qFatal("no timers here"); }
    void arm() { armed.store(true); }

private:
    mutable utils::manual_clock inner;
    mutable std::atomic<bool> armed{false};
    const qint64 step;
};

} // namespace

class avthread_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<testmedia::demuxed_clip> silent;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        const QString path = testmedia::path(testmedia::clip::h264_silent);
        QVERIFY(!path.isEmpty());
        silent = std::make_unique<testmedia::demuxed_clip>(path);
        QVERIFY(silent->video_context);
        QCOMPARE(silent->video.size(), 100);
    }
    void cleanupTestCase() { silent.reset(); }

    // Queue size 0: nothing is held back, and packets are refused once more than
    // overhead + 3 s of media are queued.
    void size_zero_refuses_past_overhead()
    {
        const uint overhead = 0;
        VideoThread thread(QStringLiteral("test"), silent->video_context, &silent->video_time_base, nullptr);
        thread.set_buffer_size(0);
        thread.set_buffer_overhead(overhead);
        const qint64 since = testsupport::journal_mark();

        QVERIFY(thread.add_packet(silent->video.first()));
        QVERIFY(!thread.is_prebuffering());
        int accepted = 1;
        while (accepted < silent->video.size() && thread.add_packet(silent->video.at(accepted)))
            ++accepted;
        // 40 ms apart: the packet after the one that took the queue past the limit is refused.
        const int limit = int(overhead + AVThread::discard_margin) * 25;
        QCOMPARE(accepted, limit + 2);
        QVERIFY(thread.stored_duration() > float(overhead + AVThread::discard_margin));
        QVERIFY(journal_has(since, QStringLiteral("AVThread discarding packets")));
        QVERIFY(!thread.add_packet(shared_packet()));
    }

    // Archive play keeps what it reads: past overhead + 3 s the queue says it has no
    // room instead of refusing, a reader's wait for room ends as soon as a packet is
    // taken, and a stop ends it at once.
    void archive_waits_for_room()
    {
        // Takes packets as the decoding loop does.
        struct taking_thread : VideoThread {
            using VideoThread::VideoThread;
            using VideoThread::take_packet;
        };
        taking_thread thread(QStringLiteral("test"), silent->video_context, &silent->video_time_base, nullptr);
        thread.set_buffer_size(0);
        thread.set_buffer_overhead(0);
        thread.set_archive_mode(true);
        const qint64 since = testsupport::journal_mark();
        int queued = 0;
        while (thread.has_room())
            QVERIFY(thread.add_packet(silent->video.at(queued++)));
        QCOMPARE(queued, int(AVThread::discard_margin) * 25 + 2);
        // A packet read before the queue filled is still taken.
        QVERIFY(thread.add_packet(silent->video.at(queued++)));
        QVERIFY(!journal_has(since, QStringLiteral("AVThread discarding packets")));
        QVERIFY(!thread.wait_for_room(10));

        // The reader waits on another thread; taking packets (what the decoding
        // thread does) makes room, and the wait ends without its time limit.
        std::atomic<bool> roomy{false};
        std::unique_ptr<QThread> reader(QThread::create([&] { roomy = thread.wait_for_room(testsupport::event_deadline_ms); }));
        QElapsedTimer waited;
        waited.start();
        reader->start();
        while (!reader->wait(1))
            thread.take_packet();
        QVERIFY(roomy);
        QVERIFY(waited.elapsed() < testsupport::event_deadline_ms);

        // Full again: a stop ends the wait.
        while (thread.has_room())
            QVERIFY(thread.add_packet(silent->video.at(queued++ % silent->video.size())));
        reader.reset(QThread::create([&] { roomy = thread.wait_for_room(testsupport::event_deadline_ms); }));
        roomy = false;
        waited.restart();
        reader->start();
        QTest::qWait(20);
        thread.stop();
        QVERIFY(reader->wait(testsupport::event_deadline_ms));
        QVERIFY(roomy);
        QVERIFY(waited.elapsed() < testsupport::event_deadline_ms);

        // Live play never waits.
        thread.set_archive_mode(false);
        QVERIFY(thread.has_room());
    }

    // A jump of the time stamps, an hour either way, counts as no media: the queue
    // takes packets across it up to overhead + 3 s of real steps.
    void queue_steps_over_jumps_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::addRow("an hour ahead") << false;
        QTest::addRow("an hour back") << true;
    }
    void queue_steps_over_jumps()
    {
        QFETCH(bool, backwards);
        const QString path = testmedia::path(testmedia::clip::timestamp_jump);
        QVERIFY(!path.isEmpty());
        testmedia::demuxed_clip clip(path);
        QCOMPARE(clip.video.size(), 100);
        QList<shared_packet> packets = clip.video;
        if (backwards)
            packets = clip.video.mid(50) + clip.video.mid(0, 50);
        VideoThread thread(QStringLiteral("test"), clip.video_context, &clip.video_time_base, nullptr);
        thread.set_buffer_size(0);
        thread.set_buffer_overhead(0);
        int accepted = 0;
        while (accepted < packets.size() && thread.add_packet(packets.at(accepted)))
            ++accepted;
        // Steps of 40 ms, the jump none: 78 packets hold 3.04 s, the next is refused
        // (counted from the first to the last time stamp, the jump alone would fill it).
        QCOMPARE(accepted, 78);
        QVERIFY(thread.stored_duration() < 3.1f);
    }

    // Lowering the overhead is refused while the queue holds more than the new
    // overhead + size + 3 s.
    void overhead_decrease_data()
    {
        QTest::addColumn<uint>("lowered");
        QTest::addColumn<uint>("kept");
        QTest::addColumn<bool>("warned");
        // 3.96 s are queued, size 0.
        QTest::addRow("to 0: 3.96 > 3, kept") << 0u << 5u << true;
        QTest::addRow("to 1: 3.96 < 4, lowered") << 1u << 1u << false;
    }
    void overhead_decrease()
    {
        QFETCH(uint, lowered);
        QFETCH(uint, kept);
        QFETCH(bool, warned);
        VideoThread thread(QStringLiteral("test"), silent->video_context, &silent->video_time_base, nullptr);
        thread.set_buffer_size(0);
        thread.set_buffer_overhead(5);
        for (const shared_packet& p : silent->video)
            QVERIFY(thread.add_packet(p));
        const qint64 since = testsupport::journal_mark();
        thread.set_buffer_overhead(lowered);
        QCOMPARE(thread.buffer_overhead(), kept);
        QCOMPARE(journal_has(since, QStringLiteral("AVThread buffer overhead can not be safely decreased, skipping")),
                 warned);
    }

    // A size lowered from 5 to 2 s with 4 s queued drops frames, signalling each,
    // until less than 2 s remain; then frames are shown again.
    void lowered_size_drains()
    {
        utils::manual_clock clock;
        video_rig rig(*silent, &clock);
        rig.thread.set_buffer_overhead(5);
        rig.thread.set_buffer_size(5);
        for (const shared_packet& p : silent->video)
            QVERIFY(rig.thread.add_packet(p));
        QVERIFY(rig.thread.is_prebuffering());
        rig.thread.start();

        rig.thread.set_buffer_size(2);
        QTRY_VERIFY_WITH_TIMEOUT(rig.watch.frames.load() > 0, 20000);
        QVERIFY(!rig.thread.is_draining());
        QVERIFY(rig.thread.stored_duration() < 2.f);
        stop_and_wait(&rig.thread);

        QMutexLocker locker(&rig.watch.mutex);
        QVERIFY(rig.watch.drained.size() > 10);
        for (const auto& d : rig.watch.drained) {
            QVERIFY2(d.first >= 1.95f, qPrintable(QString::number(d.first)));
            QCOMPARE(d.second, 2u);
        }
    }

    // Every n-th frame is handed over, but every decoded one in key-frames-only mode.
    void frame_index_freq_data()
    {
        QTest::addColumn<int>("every");
        QTest::addColumn<bool>("key_frames_only");
        QTest::addColumn<int>("expected");
        QTest::addRow("every frame") << 1 << false << 100;
        QTest::addRow("every third") << 3 << false << 34;
        QTest::addRow("below 1 counts as 1") << 0 << false << 100;
        QTest::addRow("key frames only, every third") << 3 << true << 2;
    }
    void frame_index_freq()
    {
        QFETCH(int, every);
        QFETCH(bool, key_frames_only);
        QFETCH(int, expected);
        racing_clock clock;
        video_rig rig(*silent, &clock);
        rig.thread.set_frame_index_freq(every);
        rig.thread.set_key_frames_only(key_frames_only);
        QCOMPARE(rig.thread.key_frames_only(), key_frames_only);
        rig.thread.start();
        {
            testmedia::feeder feed(&rig.thread, silent->video);
            QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), expected, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(feed.done(), testsupport::event_deadline_ms);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.thread.queued_packets(), 0, testsupport::event_deadline_ms);
        stop_and_wait(&rig.thread);
        QCOMPARE(rig.watch.frames.load(), expected);
        if (key_frames_only) {
            QMutexLocker locker(&rig.watch.mutex);
            for (int i = 0; i < rig.watch.pts.size(); ++i)
                QCOMPARE(qint64(rig.watch.pts.at(i)), silent->video.at(i * 50)->pts);
        }
    }

    // Archive play more than a second behind the clock turns key-frames-only on for
    // good; live play never does.
    void late_archive_keeps_key_frames_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addRow("archive") << true;
        QTest::addRow("live") << false;
    }
    void late_archive_keeps_key_frames()
    {
        QFETCH(bool, archive);
        utils::manual_clock clock;
        video_rig rig(*silent, &clock);
        rig.thread.set_archive_mode(archive);
        rig.thread.start();
        testmedia::feeder feed(&rig.thread, silent->video);
        // The first frame sets the clock's base; the second waits for its time.
        QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 1, 20000);
        QCOMPARE(rig.watch.mode_changes.load(), 0);
        clock.advance(5000);
        if (archive) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.watch.mode_changes.load(), 1, 20000);
            QVERIFY(rig.thread.key_frames_only());
            // The late frame itself, then only the next key frame.
            QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 4, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.watch.frames.load() > 10, 20000);
            QCOMPARE(rig.watch.mode_changes.load(), 0);
            QVERIFY(!rig.thread.key_frames_only());
        }
        stop_and_wait(&rig.thread);
    }

    // A live server sends the pictures from its latest key frame at once on connect,
    // then one as each is made: the first of the burst sets the pacing base, a second
    // behind the stream. Live play drains to its size once it has stayed behind for
    // live_lag_hold_ms, and from then on each picture is shown as it arrives; archive
    // play keeps its base and shows every picture, a second after it arrived.
    void live_play_catches_up_with_a_late_base_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addRow("live") << false;
        QTest::addRow("archive") << true;
    }
    void live_play_catches_up_with_a_late_base()
    {
        QFETCH(bool, archive);
        const int burst = 25; // a second at 25 fps
        const int last = 90;
        utils::manual_clock clock;
        video_rig rig(*silent, &clock);
        rig.thread.set_buffer_overhead(10);
        rig.thread.set_buffer_size(0);
        rig.thread.set_archive_mode(archive);
        QHash<int64_t, qint64> arrived_ms; // pts: clock reading at its arrival
        QHash<int64_t, qint64> shown_ms;   // pts: clock reading when handed over
        const auto ms = [&clock] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady().time_since_epoch()).count());
        };
        QMutex shown_mutex;
        connect(&rig.thread, &VideoThread::video_frame_decoded, &rig.thread,
                [&](uint64_t pts, uint) {
                    QMutexLocker locker(&shown_mutex);
                    shown_ms.insert(int64_t(pts), ms());
                },
                Qt::DirectConnection);
        QHash<int64_t, int> index_of;
        for (int i = 0; i < silent->video.size(); ++i)
            index_of.insert(silent->video.at(i)->pts, i);
        const auto last_index = [&] { // under the watch's mutex
            return rig.watch.pts.isEmpty() ? -1 : index_of.value(int64_t(rig.watch.pts.last()), -1);
        };
        const auto index_shown = [&] {
            QMutexLocker locker(&rig.watch.mutex);
            return last_index();
        };
        const auto skipped = [&] {
            QMutexLocker locker(&rig.watch.mutex);
            return rig.watch.pts.size() < last_index() + 1;
        };
        for (int i = 0; i < burst; ++i) {
            arrived_ms.insert(silent->video.at(i)->pts, ms());
            QVERIFY(rig.thread.add_packet(silent->video.at(i)));
        }
        const thread_stopper stopper{&rig.thread};
        rig.thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 1, 20000);
        for (int i = burst; i <= last; ++i) {
            clock.advance(40);
            arrived_ms.insert(silent->video.at(i)->pts, ms());
            QVERIFY(rig.thread.add_packet(silent->video.at(i)));
            // Paced from the first picture, picture i - burst + 1 is due now; once
            // caught up, picture i itself (or the one before, when the new base
            // was set a step late).
            QTRY_VERIFY_WITH_TIMEOUT(!rig.thread.is_draining() && index_shown() >= (skipped() ? i - 1 : i - burst + 1),
                                     20000);
        }
        stop_and_wait(&rig.thread);

        QMutexLocker locker(&shown_mutex);
        if (archive) {
            // Every picture, each a second after it arrived.
            QCOMPARE(rig.watch.frames.load(), last - burst + 2);
            QVERIFY(!skipped());
            const int64_t pts = silent->video.at(last - burst + 1)->pts;
            QCOMPARE(shown_ms.value(pts) - arrived_ms.value(pts), qint64(burst * 40 - 40));
        } else {
            QVERIFY2(skipped(), "live play never caught up");
            // After the catch-up, each picture is shown as it arrives: within the
            // size (0) of the queue and one picture's time.
            int caught_up = 0;
            for (int i = burst; i <= last; ++i) {
                const int64_t pts = silent->video.at(i)->pts;
                if (!shown_ms.contains(pts))
                    continue;
                const qint64 delay = shown_ms.value(pts) - arrived_ms.value(pts);
                if (delay <= 40)
                    ++caught_up;
                else
                    QVERIFY2(caught_up == 0, qPrintable(QStringLiteral("picture %1 shown %2 ms after it arrived")
                                                            .arg(i)
                                                            .arg(delay)));
            }
            // Behind for live_lag_hold_ms, then caught up for the rest.
            QVERIFY2(caught_up >= last - burst - int(AVThread::live_lag_hold_ms / 40) - 2,
                     qPrintable(QString::number(caught_up)));
        }
    }

    // A frame is due at the time its delay was read against: a clock that moves
    // between that reading and the wait does not push the frame out by the move.
    void a_clock_move_while_pacing_delays_no_frame()
    {
        moving_after_reading_clock clock(40);
        video_rig rig(*silent, &clock);
        rig.thread.set_archive_mode(true);
        // The first frame sets the base; the second is 40 ms ahead, and the clock
        // reaches its time right after the rig.thread read it.
        connect(&rig.thread, &VideoThread::video_frame_decoded, &rig.thread,
                [&](uint64_t, uint) {
                    if (rig.watch.frames.load() == 1)
                        clock.arm();
                },
                Qt::DirectConnection);
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig.thread.add_packet(silent->video.at(i)));
        rig.thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 2, testsupport::event_deadline_ms);
        stop_and_wait(&rig.thread);
    }

    // A jump of the time stamps one hour ahead does not hold the thread: the frame
    // after the jump is shown at once and the play goes on.
    void timestamp_jump_plays_on()
    {
        const QString path = testmedia::path(testmedia::clip::timestamp_jump);
        QVERIFY(!path.isEmpty());
        testmedia::demuxed_clip clip(path);
        QCOMPARE(clip.video.size(), 100);
        utils::manual_clock clock;
        video_rig rig(clip, &clock);
        rig.thread.set_buffer_overhead(5);
        rig.thread.start();
        // One packet at a time: a queue across the jump counts as an hour long.
        testmedia::feeder feed(&rig.thread, clip.video, 1);
        // Each frame is let through by moving the clock 40 ms; the one after the jump
        // would need an hour.
        for (int shown = 1; shown < 100; ++shown) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.watch.frames.load() >= shown, 20000);
            clock.advance(40);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 100, 20000);
        stop_and_wait(&rig.thread);
    }

    // A pacing wait ends at once on stop: the clock never moves here.
    void stop_ends_pacing_wait()
    {
        utils::manual_clock clock;
        video_rig rig(*silent, &clock);
        QSignalSpy finished(&rig.thread, &AVThread::onFinished);
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig.thread.add_packet(silent->video.at(i)));
        rig.thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.watch.frames.load(), 1, 20000);
        stop_and_wait(&rig.thread);
        QCOMPARE(rig.watch.frames.load(), 1);
        QCOMPARE(rig.thread.queued_packets(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, testsupport::event_deadline_ms);
    }

    // AAC (planar float) arrives as 16-bit blocks, G.711 as decoded; each block is
    // the receiver's own, unchanged by the blocks after it. Without a sound device
    // the blocks are signalled all the same.
    void audio_blocks_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("format");
        QTest::addRow("AAC") << int(testmedia::clip::h264_aac) << int(AV_SAMPLE_FMT_FLTP);
        QTest::addRow("G.711") << int(testmedia::clip::h264_g711) << int(AV_SAMPLE_FMT_S16);
    }
    void audio_blocks()
    {
        QFETCH(int, which);
        QFETCH(int, format);
        const QString path = testmedia::path(testmedia::clip(which));
        QVERIFY(!path.isEmpty());
        testmedia::demuxed_clip clip(path);
        QVERIFY(clip.audio_context);
        QCOMPARE(int(clip.audio_context->sample_fmt), format);
        racing_clock clock;
        AudioThread thread(QStringLiteral("test"), clip.audio_context, &clip.audio_time_base);
        thread.set_clock(&clock);

        // Copies made the moment each block is signalled, and the blocks as a
        // receiver on this thread gets them later.
        QMutex mutex;
        QList<QByteArray> at_once;
        QList<QByteArray> received;
        connect(&thread, &AudioThread::audio_frame, &thread,
                [&](const QByteArray& data, int, uint64_t) {
                    QMutexLocker locker(&mutex);
                    at_once << QByteArray(data.constData(), data.size());
                },
                Qt::DirectConnection);
        connect(&thread, &AudioThread::audio_frame, this,
                [&](const QByteArray& data, int, uint64_t) { received << data; }, Qt::QueuedConnection);
        const thread_stopper stopper{&thread};
        thread.start();
        {
            testmedia::feeder feed(&thread, clip.audio);
            QTRY_VERIFY_WITH_TIMEOUT(feed.done(), 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(thread.queued_packets(), 0, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= clip.audio.size() - 2, 20000);
        stop_and_wait(&thread);
        QCoreApplication::processEvents();

        QMutexLocker locker(&mutex);
        QCOMPARE(received.size(), at_once.size());
        QCOMPARE(received, at_once);
        qint64 bytes = 0;
        for (const QByteArray& block : received) {
            QVERIFY(!block.isEmpty());
            if (format == AV_SAMPLE_FMT_FLTP)
                QCOMPARE(block.size(), 1024 * 2); // one AAC frame, mono, 16-bit
            bytes += block.size();
        }
        if (format == AV_SAMPLE_FMT_S16) {
            // µ-law: one byte a sample in, two out.
            qint64 in = 0;
            for (const shared_packet& p : clip.audio)
                in += p->size;
            QCOMPARE(bytes, in * 2);
        }
    }
};

VELUNAR_TEST(avthread_test)
#include "test_avthread.moc"
