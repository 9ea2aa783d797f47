// Qt network access managers shared by the HTTP streams that one thread reads.
#pragma once

#include <vector>

class QNetworkAccessManager;

namespace player {

// A manager opens at most six connections to one host at a time (further requests
// wait for one of them to end) and a live stream never ends, so a manager carries
// at most `streams_per_manager` streams and the next stream gets another manager.
// Each manager has a thread of its own for its connections, so sharing saves that
// thread and its memory per stream.
//
// Each thread has its own pool, and its managers live on that thread: a stream
// takes a place with `acquire` on the thread that makes its requests and handles
// their replies. A manager is deleted when its last place is handed back.
class network_pool
{
public:
    static constexpr int streams_per_manager = 6;

    // The pool of the calling thread.
    static network_pool& current();

    // A manager with room for one stream more, made when none has room; the caller
    // holds a place on it until `release`. Its replies belong to the calling thread.
    QNetworkAccessManager* acquire();
    // Hands back one place on `manager` (from `acquire`); from any thread, the
    // place is freed on the manager's own. Nothing for null.
    static void release(QNetworkAccessManager* manager);

    // The managers of this pool and the places taken on them.
    int managers() const { return int(entries.size()); }
    int streams() const;

private:
    network_pool() = default;
    network_pool(const network_pool&) = delete;
    network_pool& operator=(const network_pool&) = delete;

    void give_back(QNetworkAccessManager* manager);

    struct entry {
        QNetworkAccessManager* manager;
        int streams;
    };
    std::vector<entry> entries;
};

} // namespace player
