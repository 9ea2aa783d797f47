// The program's sound player: the alarm sounds and the door call's ring, all played
// from one thread of its own that owns every sound effect of the program.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <memory>

class QThread;

namespace utils {

class clock;

// Qt's sound effect may spend seconds in the audio system: starting its main loop,
// finding no sound server, tearing the loop down and trying again on a timer. All of
// that runs on the player's own thread with one sound effect, made at the first
// sound and kept. A sound asked for while one is loading or playing is not started
// (one alarm sound at a time); once the output has failed (an error, or no sound
// ready within ready_timeout_ms) sounds are not tried again for no_output_retry_ms,
// nor a missing file for that long, so that a flood of alarms costs a check apiece.
//
// Qt's PulseAudio backend keeps one main loop and its objects for the process: sound
// effects made on two threads share them across threads (and may leave the loop
// spinning), so every sound effect of the process lives on one thread, "sound",
// shared by all players, started at the first and ended when the application goes
// (a bounded wait). The ring loops until stopped, on a
// sound effect of its own made for each ring and dropped at its stop, so that no
// stream stays on the sound server. After a failure the next sound is played on a new
// sound effect (a new stream); a ring that fails is tried again ring_retry_ms later,
// at most max_ring_retries times. A loss of the sound is signalled once (sound_lost)
// until a sound plays again (sound_back).
//
// play, the ring calls and the accessors on the thread that made the player (the GUI
// thread); the time-outs and retries run on its clock there.
class sound_player : public QObject
{
    Q_OBJECT

public:
    enum class outcome {
        started,   // handed to the player's thread
        busy,      // a sound is loading or playing: not started
        no_output, // the output failed lately (or the file is missing): not tried
    };

    // A sound not playing by then never will (no sound server, no device).
    static constexpr int ready_timeout_ms = 10000;
    // A sound still playing after this long (a WAV file: after its length and
    // sound_end_margin_ms, when that is sooner) is stopped and counts as a failure of
    // the output, so that a lost end of a sound never silences the alarms for good.
    static constexpr int longest_sound_ms = 60000;
    static constexpr int sound_end_margin_ms = 5000;
    // After a failure the output is tried again at the first sound this much later.
    static constexpr int no_output_retry_ms = 60000;
    // How long the application waits for the sound thread to end when it goes.
    static constexpr int stop_wait_ms = 3000;
    // A ring that did not sound is tried again this much later, at most this often.
    static constexpr int ring_retry_ms = 5000;
    static constexpr int max_ring_retries = 5;

    // c: the time-outs (nullptr: the system clock).
    explicit sound_player(utils::clock* c = nullptr, QObject* parent = nullptr);
    ~sound_player() override;

    // The process-wide player, a child of the application, made at the first call
    // (GUI thread); nullptr without an application.
    static sound_player* instance();

    // A file or a ":" or "qrc:" resource, once. Returns at once.
    outcome play(const QString& path);

    // Rings the file (a resource or a file), looped until stop_ring with the number
    // returned; a new ring replaces the one under way.
    quint64 start_ring(const QString& path);
    // Stops ring `ring` (a ring since replaced is left alone).
    void stop_ring(quint64 ring);
    // A ring is asked for, and it sounds.
    bool is_ringing() const { return ring_number != 0; }
    bool ring_sounding() const { return ring_sounding_now; }
    // Tries of the current ring after its failures.
    int ring_retries() const { return ring_tries; }
    // The sound was lost (told through sound_lost) and has not played since.
    bool sound_is_lost() const { return lost; }

    bool is_busy() const { return busy; }
    bool is_playing() const { return is_playing_now; }
    // Sounds that played to their end.
    qint64 played() const { return played_count; }
    // Sounds asked for and not started (busy or no output).
    qint64 not_started() const { return dropped; }
    // Sound effects made on the player's thread (one at most), and the address of
    // the last sound handed to it.
    int effects_made() const { return *made; }
    QUrl last_source() const { return source; }

signals:
    // The sound could not play (no output, no sound server, a ring that never
    // sounded): once, until a sound plays again. text is for the journal.
    void sound_lost(const QString& text);
    // A sound played again after a loss.
    void sound_back();

private:
    class engine;

    void ring_playing(quint64 ring);
    void ring_failed(quint64 ring, const QString& text);
    void try_ring(quint64 ring);
    void lose(const QString& text);
    void regain();

    // The outcome of sound `run` from the player's thread.
    void playing(quint64 run, qint64 length_ms);
    void ended(quint64 run);
    void failed(quint64 run, const QString& path, bool missing, const QString& text);
    void release(quint64 run);

    utils::clock* time;
    engine* worker = nullptr;
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    bool busy = false;
    bool is_playing_now = false;
    qint64 played_count = 0;
    quint64 run_number = 0;
    qint64 dropped = 0;
    // Steady milliseconds of the last output failure (-1: none), and of the last
    // missing file with its path.
    qint64 no_output_since = -1;
    qint64 missing_since = -1;
    QString missing_path;
    QUrl source;
    QString playing_path;
    // The sound effect of the alarm failed: the next sound makes a new one.
    bool renew_effect = false;
    bool lost = false;
    quint64 ring_number = 0;
    quint64 ring_serial = 0;
    QString ring_path;
    bool ring_sounding_now = false;
    int ring_tries = 0;
    // Attempt number of the ring under way, so that an old time-out is ignored.
    quint64 ring_attempt = 0;
};

} // namespace utils
