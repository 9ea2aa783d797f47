#include "player/heap_trimmer.h"

#include "core/utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace player {

namespace {

void trim_heap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

heap_trimmer* heap_trimmer::instance()
{
    static heap_trimmer* const trimmer = [] {
        auto* made = new heap_trimmer();
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return trimmer;
}

heap_trimmer::heap_trimmer(utils::clock* c, std::function<void()> t)
    : clock(utils::clock::or_system(c))
    , trim(t ? std::move(t) : std::function<void()>(trim_heap))
{
}

void heap_trimmer::player_ended()
{
    if (thread() == QThread::currentThread()) {
        schedule();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { schedule(); }, Qt::QueuedConnection);
}

void heap_trimmer::schedule()
{
    // Each end restarts the wait: one trim after the last player of a burst.
    const quint64 mine = ++generation;
    int wait = settle_ms;
    if (trimmed_before) {
        const qint64 since = clock->steady_ms() - last_trim_ms;
        if (since + settle_ms < min_interval_ms)
            wait = int(min_interval_ms - since);
    }
    clock->single_shot(wait, this, [this, mine] {
        if (mine == generation)
            run_trim();
    });
}

void heap_trimmer::run_trim()
{
    trimmed_before = true;
    last_trim_ms = clock->steady_ms();
    ++started;
    QThreadPool::globalInstance()->start(trim);
}

} // namespace player
