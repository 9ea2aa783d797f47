// Gives the memory that ended players freed back to the system.
#pragma once

#include <QtCore/QObject>

#include <atomic>
#include <functional>

namespace utils {
class clock;
}

namespace player {

// The C library keeps memory that threads freed in its per-thread arenas for
// their next allocations, so a view of playing cells that is rebuilt leaves the
// old players' decoders and pictures in the process (tens of MB a rebuild of a
// 10 × 10 view) though nothing holds them. When a burst of players has ended
// (none for `settle_ms`), the free memory is given back with malloc_trim on a
// thread of the global pool, at most once per `min_interval_ms`: a trim takes
// tens of milliseconds with a hundred players, so it never runs on the GUI
// thread, and a single reconnecting cell does not trim each time.
class heap_trimmer : public QObject
{
public:
    static constexpr int settle_ms = 3000;
    static constexpr int min_interval_ms = 10000;

    // The trimmer of the program: on the application's thread, on the system
    // clock, trimming the C library's heap. Made on first use, never destroyed.
    static heap_trimmer* instance();

    // Tests hand in their clock and what a trim does (run on the global pool).
    // Timers run on the thread that makes it.
    explicit heap_trimmer(utils::clock* clock = nullptr, std::function<void()> trim = {});

    // A player has ended and freed its memory; from any thread.
    void player_ended();

    // Trims begun so far.
    int trims() const { return started.load(); }

private:
    void schedule();
    void run_trim();

    utils::clock* clock;
    std::function<void()> trim;
    quint64 generation = 0;
    bool trimmed_before = false;
    qint64 last_trim_ms = 0;
    std::atomic<int> started{0};
};

} // namespace player
