// The alarm sound player: one sound at a time, the audio system worked on a thread
// of its own.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>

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
// play and the accessors on the thread that made the player (the GUI thread); the
// time-outs run on its clock there.
class sound_player : public QObject
{
public:
    enum class outcome {
        started,   // handed to the player's thread
        busy,      // a sound is loading or playing: not started
        no_output, // the output failed lately (or the file is missing): not tried
    };

    // A sound not playing by then never will (no sound server, no device).
    static constexpr int ready_timeout_ms = 10000;
    // A sound still playing after this long is stopped and counts as a failure of
    // the output, so that a lost end of a sound never silences the alarms for good.
    static constexpr int longest_sound_ms = 60000;
    // After a failure the output is tried again at the first sound this much later.
    static constexpr int no_output_retry_ms = 60000;
    // How long the player waits for its thread to end when it goes.
    static constexpr int stop_wait_ms = 3000;

    // c: the time-outs (nullptr: the system clock).
    explicit sound_player(utils::clock* c = nullptr, QObject* parent = nullptr);
    ~sound_player() override;

    // The process-wide player, a child of the application, made at the first call
    // (GUI thread); nullptr without an application.
    static sound_player* instance();

    // A file or a ":" or "qrc:" resource, once. Returns at once.
    outcome play(const QString& path);

    bool is_busy() const { return busy; }
    bool is_playing() const { return is_playing_now; }
    // Sounds that played to their end.
    qint64 played() const { return played_count; }
    // Sounds asked for and not started (busy or no output).
    qint64 not_started() const { return dropped; }
    // Sound effects made on the player's thread (one at most), and the address of
    // the last sound handed to it.
    int effects_made() const { return made; }
    QUrl last_source() const { return source; }

private:
    class engine;

    // The outcome of sound `run` from the player's thread.
    void playing(quint64 run);
    void ended(quint64 run);
    void failed(quint64 run, const QString& path, bool missing, const QString& text);
    void release(quint64 run);

    utils::clock* time;
    QThread* thread = nullptr;
    engine* worker = nullptr;
    std::atomic<int> made{0};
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
};

} // namespace utils
