// The journal's data lock, shared by its source files: the lock class and the
// thread's holder mark that lets a record raised under the lock be deferred.
#pragma once

#include "core/logs/journal.h"

#include <algorithm>
#include <vector>

namespace logs {

// The journal whose data mutex this thread holds, if any. A record raised on
// that thread while the lock is held (a reader's callback that logs, or a Qt
// warning routed back here) is deferred instead of deadlocking.
inline thread_local journal* journal_lock_holder = nullptr;

// Records dropped by one batch that the next one finds room for without growing.
constexpr std::size_t journal_dropped_reserve = 256;

// Takes data_mutex unless this thread already holds it, and marks the holder.
class journal::lock
{
public:
    explicit lock(journal* j)
        : owner(j)
        , reentered(journal_lock_holder == j)
    {
        if (!reentered) {
            owner->data_mutex.lock();
            journal_lock_holder = owner;
        }
    }
    // Takes over data_mutex, which this thread has just locked.
    lock(journal* j, std::adopt_lock_t)
        : owner(j)
        , reentered(false)
    {
        journal_lock_holder = owner;
    }
    ~lock() { release(); }
    void release()
    {
        if (!reentered && !released) {
            // Dropped records are destroyed outside the lock. The next batch most
            // likely drops as many: room for them is made at once, not by growing
            // (a clear's worth is not kept in reserve).
            std::vector<logs::record> garbage;
            if (!owner->dropped.empty()) {
                garbage.swap(owner->dropped);
                owner->dropped.reserve(std::min(garbage.size(), journal_dropped_reserve));
            }
            journal_lock_holder = nullptr;
            owner->data_mutex.unlock();
        }
        released = true;
    }
    bool is_reentered() const { return reentered; }

private:
    journal* owner;
    bool reentered;
    bool released = false;
};

} // namespace logs
