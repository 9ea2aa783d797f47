#include "player/plate_buffer.h"

#include "core/utils/clock.h"

namespace {

// Characters of plate found in order in stored, with at most one skipped between
// neighbours.
int matches_in_order(const QString& plate, const QString& stored)
{
    int count = 0;
    int p = -1;
    for (const QChar c : plate) {
        const int q = stored.indexOf(c, p + 1, Qt::CaseSensitive);
        if (q < 0)
            continue;
        if (p < 0 || q - p - 1 == 0 || q - p - 1 == 1)
            ++count;
        p = q;
    }
    return count;
}

} // namespace

PlateBuffer::PlateBuffer(utils::clock* c, std::mutex* lock, QObject* parent)
    : QObject(parent)
    , clock(utils::clock::or_system(c))
    , guard(lock)
{
    schedulePurge();
}

void PlateBuffer::setClock(utils::clock* c)
{
    clock = utils::clock::or_system(c);
    ++generation;
    schedulePurge();
}

void PlateBuffer::schedulePurge()
{
    clock->single_shot(purge_interval_ms, this, [this, current = generation] {
        if (current != generation)
            return;
        if (guard) {
            std::lock_guard<std::mutex> lock(*guard);
            purge();
        } else {
            purge();
        }
        schedulePurge();
    });
}

bool PlateBuffer::add(const QString& plate)
{
    if (plate.isEmpty() || seen.contains(plate))
        return false;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (matches_in_order(plate, it.key()) >= same_plate_matches)
            return false;
    }
    seen.insert(plate, clock->now());
    return true;
}

void PlateBuffer::purge()
{
    const QDateTime now = clock->now();
    for (auto it = seen.begin(); it != seen.end();) {
        if (it.value().msecsTo(now) > keep_ms)
            it = seen.erase(it);
        else
            ++it;
    }
}
