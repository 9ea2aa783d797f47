// The live events that reach the journal while it is hidden, bounded by count and
// by bytes: over the bytes the oldest events give up their pictures first (only
// their rows stay), then the oldest go. The count of unread events keeps every
// event that came, kept or not.
#pragma once

#include "db/events/event.h"
#include "db/events/ident.h"
#include "events/events_model.h"

#include <QtCore/QList>

#include <functional>
#include <set>

namespace events {

class unread_queue
{
public:
    static constexpr int max_events = 5000;
    static constexpr qint64 max_bytes = 32LL * 1024 * 1024;

    using row_fn = std::function<models::events::record(const db::events::event_ptr&)>;

    // Queues the event; false (nothing changes) when one of its ident is queued.
    // row: the journal's row of an event, made when its picture has to go.
    bool add(const db::events::event_ptr& event, const row_fn& row);
    // The rows of the kept events, oldest first; the queue is then empty.
    QList<models::events::record> take_rows(const row_fn& row);

    // Every event added since the queue was last emptied.
    qint64 count() const { return added; }
    // The events still kept, with or without their pictures.
    int kept() const { return entries.size(); }
    qint64 bytes() const { return held; }
    bool empty() const { return added == 0; }

private:
    struct entry {
        db::events::ident id;
        db::events::event_ptr event; // null once only the row is kept
        models::events::record row;
        qint64 bytes = 0;
    };

    static qint64 bytes_of(const db::events::event& event);
    static qint64 bytes_of(const models::events::record& row);
    void trim(const row_fn& row);

    QList<entry> entries;
    std::set<db::events::ident> queued;
    qint64 added = 0;
    qint64 held = 0;
    int with_picture_from = 0; // entries before it hold no picture
};

} // namespace events
