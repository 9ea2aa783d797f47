// Feeds records into the journal viewer in small portions on a timer, so that the
// GUI keeps answering however many records arrive at once (an imported file, a
// reloaded journal). What cannot stay in the view is dropped before it is drawn.
#pragma once

#include "core/logs/record.h"

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

namespace debug {

class lazy_loader : public QObject
{
    Q_OBJECT

public:
    // Records drawn per tick, and the tick.
    static constexpr int portion_size = 200;
    static constexpr int tick_ms = 10;

    // Receives each portion, oldest records first.
    using portion_callback = std::function<void(const QList<logs::record>&)>;
    // Receives the number of records dropped undrawn since the last portion, and
    // the blocks they would have taken.
    using skip_callback = std::function<void(qint64 records, qint64 blocks)>;

    explicit lazy_loader(QObject* parent = nullptr);

    // Blocks a record takes in the view.
    static qint64 blocks_of(const logs::record& r);

    void set_callback(portion_callback portions, skip_callback skips);
    // Blocks' worth the queue keeps at most; beyond it the oldest records are dropped.
    void set_keep_blocks(qint64 blocks);

    // Queues the records after those waiting and starts feeding.
    void add(const QList<logs::record>& records);
    // The same, taking the list over when nothing waits.
    void add(QList<logs::record>&& records);
    // Work that must end before feeding: each tick runs one turn of it until it
    // returns true (its turn may add records). The loader is busy meanwhile;
    // clear drops it.
    using preparation_step = std::function<bool()>;
    void prepare(preparation_step step);
    // Drops what waits and restarts counting: loading (0, 0).
    void clear();
    // While held, feeding waits: more records are on their way, and the oldest of
    // those waiting may yet be dropped undrawn.
    void set_held(bool value);
    // Records waiting (dropped ones no longer count).
    int left();
    // Records handed to the loader since the last clear.
    uint total();
    // Records are waiting to be drawn.
    bool busy();
    const QTimer& feed_timer() const { return timer; }

public slots:
    // One portion: the first records waiting, after a note of those dropped.
    void feed();

signals:
    // left: records still waiting; total: records handed over since the last clear.
    void loading(uint left, uint total);

private:
    portion_callback callback;
    skip_callback skipped_callback;
    preparation_step preparation;
    QMutex mutex;
    // Guarded by mutex.
    QList<logs::record> queue;
    qint64 queue_blocks = 0;
    qint64 skipped = 0;
    qint64 skipped_blocks = 0;
    uint total_count = 0;
    qint64 keep_blocks = 0;
    bool held = false;
    QTimer timer;
};

} // namespace debug
