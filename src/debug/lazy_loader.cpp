#include "debug/lazy_loader.h"

namespace debug {

lazy_loader::lazy_loader(QObject* parent)
    : QObject(parent)
{
    timer.setInterval(tick_ms);
    connect(&timer, &QTimer::timeout, this, &lazy_loader::feed);
}

qint64 lazy_loader::blocks_of(const logs::record& r)
{
    return r.lines.size() <= 1 ? 1 : r.lines.size() + 1;
}

void lazy_loader::set_callback(portion_callback portions, skip_callback skips)
{
    callback = std::move(portions);
    skipped_callback = std::move(skips);
}

void lazy_loader::set_keep_blocks(qint64 blocks)
{
    QMutexLocker lock(&mutex);
    keep_blocks = blocks;
}

void lazy_loader::add(const QList<logs::record>& records)
{
    if (records.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex);
        for (const logs::record& r : records) {
            queue.append(r);
            queue_blocks += blocks_of(r);
        }
        total_count += static_cast<uint>(records.size());
        // Only the newest view's worth can stay in the view: the rest is not drawn.
        if (keep_blocks > 0) {
            while (queue_blocks > keep_blocks && !queue.isEmpty()) {
                const qint64 blocks = blocks_of(queue.first());
                queue.removeFirst();
                queue_blocks -= blocks;
                ++skipped;
                skipped_blocks += blocks;
            }
        }
    }
    if (!timer.isActive())
        timer.start();
}

void lazy_loader::add(QList<logs::record>&& records)
{
    if (records.isEmpty())
        return;
    qint64 blocks = 0;
    for (const logs::record& r : qAsConst(records))
        blocks += blocks_of(r);
    {
        QMutexLocker lock(&mutex);
        // Taken over only when nothing waits and nothing has to be left out.
        if (!queue.isEmpty() || (keep_blocks > 0 && blocks > keep_blocks)) {
            lock.unlock();
            add(static_cast<const QList<logs::record>&>(records));
            return;
        }
        queue.swap(records);
        queue_blocks = blocks;
        total_count += static_cast<uint>(queue.size());
    }
    if (!timer.isActive())
        timer.start();
}

void lazy_loader::prepare(preparation_step step)
{
    preparation = std::move(step);
    if (preparation && !timer.isActive())
        timer.start();
}

void lazy_loader::set_held(bool value)
{
    held = value;
}

void lazy_loader::clear()
{
    preparation = nullptr;
    QMutexLocker lock(&mutex);
    total_count = 0;
    queue.clear();
    queue_blocks = 0;
    skipped = 0;
    skipped_blocks = 0;
    emit loading(0, 0);
}

int lazy_loader::left()
{
    QMutexLocker lock(&mutex);
    return queue.size();
}

uint lazy_loader::total()
{
    QMutexLocker lock(&mutex);
    return total_count;
}

bool lazy_loader::busy()
{
    if (preparation)
        return true;
    QMutexLocker lock(&mutex);
    return !queue.isEmpty() || skipped > 0;
}

void lazy_loader::feed()
{
    if (preparation) {
        // A copy runs: the step may drop the preparation (clear).
        const preparation_step step = preparation;
        if (!step())
            return;
        preparation = nullptr;
    }
    if (!callback || held)
        return;
    QList<logs::record> portion;
    qint64 skipped_now = 0;
    qint64 skipped_blocks_now = 0;
    {
        QMutexLocker lock(&mutex);
        if (queue.isEmpty() && skipped == 0) {
            timer.stop();
            return;
        }
        std::swap(skipped_now, skipped);
        std::swap(skipped_blocks_now, skipped_blocks);
        const int n = qMin(portion_size, queue.size());
        if (n == queue.size()) {
            portion.swap(queue);
            queue_blocks = 0;
        } else {
            portion = queue.mid(0, n);
            queue.erase(queue.begin(), queue.begin() + n);
            for (const logs::record& r : qAsConst(portion))
                queue_blocks -= blocks_of(r);
        }
    }
    if (skipped_now > 0 && skipped_callback)
        skipped_callback(skipped_now, skipped_blocks_now);
    if (!portion.isEmpty())
        callback(portion);
    uint left_now = 0;
    uint total_now = 0;
    {
        QMutexLocker lock(&mutex);
        left_now = static_cast<uint>(queue.size());
        total_now = total_count;
    }
    emit loading(left_now, total_now);
}

} // namespace debug
