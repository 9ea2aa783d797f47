// The decoding threads of a player: a packet queue measured in seconds of media
// with pre-buffering, discarding and draining, a pacing clock that holds each
// decoded frame back until its time, and the video and audio decoding loops.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class QAudioOutput;
class QIODevice;

// A packet shared by the reader and a queue; freed when the last holder lets go.
using shared_packet = std::shared_ptr<AVPacket>;
// A new, empty packet in a shared holder (null when FFmpeg has no memory).
shared_packet make_shared_packet();

class AVThread : public QThread
{
    Q_OBJECT

public:
    // Live play refuses packets above (overhead + size + discard_margin) seconds of
    // queued media; archive play keeps them all, its reader waiting for room there.
    static constexpr uint discard_margin = 3;
    // The queue never holds more packets than this, whatever their time stamps say.
    static constexpr int max_packets = 20000;
    // The media in the queue is the sum of the steps between its packets' time
    // stamps; a step back, or one longer than this, is a jump and counts nothing.
    static constexpr double max_step_seconds = 1.0;
    // A frame due further ahead than this is not waited for: the clock is set anew
    // at that frame (a jump of the stream's time stamps) and the frame shown at once.
    static constexpr double max_pacing_wait_ms = 1000.0;
    // The loop's idle waits: while the queue fills up, and while it is empty. Both
    // end early when a packet arrives or the thread is stopped.
    static constexpr int prebuffer_wait_ms = 50;
    static constexpr int empty_wait_ms = 10;
    // A pacing wait on a clock other than the system's reads it again at least this
    // often, so a clock moved from outside (tests) is followed.
    static constexpr int pacing_poll_ms = 5;
    // Live play whose frames, held back by pacing, come out more than the queue size
    // plus live_lag_margin_ms after their packets arrived, for live_lag_hold_ms on end
    // while new packets keep the queue from shrinking by half that time, has fallen
    // behind (its pacing base was set late, or the stream's clock runs fast): the
    // queue is drained to the size and a new pacing base is set.
    // The margin covers the spread of decoding times: a base set at a quickly decoded
    // picture would otherwise count each slower key frame as falling behind, and the
    // catch-up's drop is itself a late picture.
    static constexpr double live_lag_hold_ms = 1000.0;
    static constexpr double live_lag_margin_ms = 100.0;

    // `context` is owned by the player; `time_base` is copied.
    AVThread(const QString& log_name, AVCodecContext* context, const AVRational* time_base, QObject* parent = nullptr);
    ~AVThread() override;

    // The pacing clock (nullptr: the system clock). Before start.
    void set_clock(utils::clock* clock);

    // Reading thread: queues the packet; false when it is empty or refused.
    bool add_packet(const shared_packet& packet);
    // Archive play: whether the queue takes another packet without going over its
    // limit; always true for live play, and once stopped or finishing.
    bool has_room() const;
    // Waits up to `ms` for room (above), checked again at once on a packet taken, a
    // change of the limits, a finish or a stop; whether there is room.
    bool wait_for_room(int ms);
    void set_buffer_size(uint seconds);
    void set_buffer_overhead(uint seconds);
    uint buffer_size() const;
    uint buffer_overhead() const;
    // Archive play keeps its pacing base for good; live play catches up (above).
    void set_archive_mode(bool on) { archive.store(on); }
    bool archive_mode() const { return archive.load(); }
    // How long live play must lie behind before it catches up (live_lag_hold_ms
    // unless set; tests whose clock runs apart from the stream's arrival set more).
    void set_live_lag_hold(double ms) { lag_hold_ms.store(ms); }

    float fill_percentage() const;
    bool is_prebuffering() const;
    bool is_draining() const;
    // Seconds of media between the first and the last queued packet.
    float stored_duration() const;
    int queued_packets() const;
    AVRational time_base() const { return base; }

    // No more packets will come (any thread): the loop decodes and paces what is
    // queued, without pre-buffering, hands over the decoder's last frames and ends.
    // `stop` still ends it at once.
    void finish();
    bool is_finishing() const { return finishing.load(); }

signals:
    void buffering_data(float percentage, bool low);
    void fast_forwarding(float stored, uint target);
    void settings_changed();
    void onFinished();

public slots:
    // Ends the loop and empties the queue; wakes every wait at once. Any thread.
    virtual void stop() = 0;

protected:
    shared_packet take_packet();
    bool must_wait();
    // Milliseconds the packet lies ahead of the pacing clock read at `now`.
    double pts_delay(int64_t pts, utils::clock::steady_point now);
    // While draining: signals (not in a live catch-up, which is no change of the
    // size), waits 1 ms and answers true (the frame is dropped).
    bool drain_step();
    // Waits until the frame of `pts` is due; a wait over max_pacing_wait_ms is not
    // made (the clock is set anew), nor one of live play that has fallen behind
    // (live_lag_hold_ms: the catch-up starts). The delay it found, or 0 after a new
    // base and for a frame without a time stamp (AV_NOPTS_VALUE), which is shown at
    // once.
    double pace(int64_t pts);
    // Waits up to `ms` (real time) for a packet or a stop.
    void idle_wait(int ms);
    void start_pacing_clock();
    void clear_queue();
    void raise_stop();
    bool stopped() const { return stopping.load(); }
    void warn(const QString& function, const QString& message) const;
    void debug_log(const QString& function, const QString& message) const;

    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    QString log_name;

private:
    // Under the mutex.
    void update_stored();
    float threshold() const;
    bool over_limit() const;
    bool room_locked() const;
    // Whether live play has stayed behind long enough to catch up; the frame being
    // paced lies `delay` ms ahead of the clock.
    bool live_lag_due(double delay);
    std::atomic<double> lag_hold_ms{live_lag_hold_ms};
    int64_t packet_time(const AVPacket* packet) const;

    mutable QMutex mutex;
    QWaitCondition wake;
    QWaitCondition room; // the reader's wait for room in an archive queue
    struct queued {
        shared_packet packet;
        int64_t step = 0; // time-base units since the packet queued before it
        utils::clock::steady_point arrived;
    };
    QList<queued> queue;
    int64_t step_sum = 0; // the steps of every queued packet
    int64_t last_time = INT64_MIN; // the time stamp queued last (INT64_MIN: none)
    AVRational base{1, 1};
    uint size = 0;
    uint overhead = 0;
    float stored = 0;
    float low_threshold = 0;
    bool prebuffering = true;
    bool draining = false;
    bool quiet_drain = false; // a live catch-up: frames dropped without signals
    utils::clock::steady_point taken_arrival; // when the packet taken last was queued
    bool has_taken_arrival = false;
    bool lagging = false; // live play has lain behind since lag_since
    utils::clock::steady_point lag_since;
    float lag_stored = 0; // the stored duration at lag_since
    std::atomic<bool> archive{false};

    utils::clock* clock = nullptr;
    bool clock_running = false;
    utils::clock::steady_point clock_start;
    bool has_base = false;
    int64_t base_pts_ms = 0;
    double base_reading_us = -1.0;

    std::atomic<bool> stopping{false};
    std::atomic<bool> finishing{false};
};

class VideoThread : public AVThread
{
    Q_OBJECT

public:
    // Decodes into `target`, the player's frame, read by the receiver of
    // video_frame_decoded (connected directly) before the next frame is decoded.
    VideoThread(const QString& log_name, AVCodecContext* context, const AVRational* time_base, AVFrame* target,
                QObject* parent = nullptr);
    ~VideoThread() override;

    void set_key_frames_only(bool on);
    bool key_frames_only() const { return key_frames.load(); }
    // Every n-th decoded frame is handed over (below 1 counts as 1); the
    // application setting's value by default. Before start.
    void set_frame_index_freq(int n);

signals:
    void video_frame_decoded(uint64_t pts, uint gop);
    void logDebugMessage(QString message);

public slots:
    void stop() override;

protected:
    void run() override;

private:
    // Paces and hands over the frame just received for a packet of `pts`.
    void deliver(int64_t pts, bool key);

    std::atomic<bool> key_frames{false};
    int frame_index_freq = 1;
    bool stop_seen = false;
    // The decoding loop's counts.
    QElapsedTimer stopwatch;
    uint64_t frame_count = 0;
    uint64_t last_key_count = 0;
    uint gop = 0;
    bool key_seen = false;
};

class AudioThread : public AVThread
{
    Q_OBJECT

public:
    // Samples converted at most per step from planar float to 16-bit.
    static constexpr int resample_samples = 4096;

    AudioThread(const QString& log_name, AVCodecContext* context, const AVRational* time_base,
                QObject* parent = nullptr);
    ~AudioThread() override;

    void set_muted(bool on) { muted.store(on); }
    bool is_muted() const { return muted.load(); }

signals:
    // A block of 16-bit sound was given to the output (or would have been, without
    // a sound device); the block is the receiver's own copy.
    void audio_frame(QByteArray data, int duration, uint64_t pts);

public slots:
    void stop() override;

protected:
    void run() override;

private:
    void open_output();
    void write_output(const uint8_t* data, int size, int duration, uint64_t pts);
    void free_resampler();

    std::atomic<bool> muted{false};
    bool output_tried = false;
    QAudioOutput* output = nullptr;
    QIODevice* device = nullptr;
    QByteArray pending;
    SwrContext* resampler = nullptr;
    uint8_t* resample_buffer = nullptr;
};
