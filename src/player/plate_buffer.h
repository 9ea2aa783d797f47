// The plates seen in the last minute, and whether a plate read now is a new one,
// tolerating small differences in the reading.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QObject>

#include <mutex>

namespace utils {
class clock;
}

class PlateBuffer : public QObject
{
    Q_OBJECT

public:
    // A plate is forgotten when it was accepted longer ago than this.
    static constexpr qint64 keep_ms = 60000;
    static constexpr int purge_interval_ms = 1000;
    // A plate matching a stored one in this many characters is the same plate.
    static constexpr int same_plate_matches = 6;

    // The purge runs every purge_interval_ms on clock's timers (nullptr: the system
    // clock) on this object's thread, holding guard when one is given: the owner
    // holds the same mutex around add and count.
    explicit PlateBuffer(utils::clock* clock = nullptr, std::mutex* guard = nullptr, QObject* parent = nullptr);

    // Restarts the purge on another clock.
    void setClock(utils::clock* clock);

    // True when the plate is new, which stores it with the current time; an empty
    // plate, a stored one and one like a stored one are not new.
    bool add(const QString& plate);
    int count() const { return seen.size(); }
    // Forgets the plates accepted longer than keep_ms ago.
    void purge();

private:
    void schedulePurge();

    utils::clock* clock = nullptr;
    std::mutex* guard = nullptr;
    quint64 generation = 0;
    QHash<QString, QDateTime> seen;
};
