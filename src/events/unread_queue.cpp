#include "events/unread_queue.h"

#include <QtCore/QSize>

namespace events {

namespace {

// What a queued entry costs beyond its texts and picture, roughly.
constexpr qint64 entry_overhead = 256;

qint64 text_bytes(const QString& text)
{
    return qint64(text.size()) * qint64(sizeof(QChar));
}

} // namespace

qint64 unread_queue::bytes_of(const db::events::event& event)
{
    const QSize picture = event.image_size();
    const qint64 picture_bytes = picture.isValid() ? qint64(4) * picture.width() * picture.height() : 0;
    return entry_overhead + picture_bytes
           + text_bytes(event.description()) + text_bytes(event.subject_name) + text_bytes(event.name);
}

qint64 unread_queue::bytes_of(const models::events::record& row)
{
    return entry_overhead + text_bytes(row.description) + text_bytes(row.subject_name) + text_bytes(row.camera_name)
           + text_bytes(row.server_name);
}

bool unread_queue::add(const db::events::event_ptr& event, const row_fn& row)
{
    if (!event)
        return false;
    const db::events::ident id{event->server, event->id};
    if (queued.count(id) > 0)
        return false;
    entry next;
    next.id = id;
    next.event = event;
    next.bytes = bytes_of(*event);
    held += next.bytes;
    entries.append(std::move(next));
    queued.insert(id);
    ++added;
    trim(row);
    return true;
}

void unread_queue::trim(const row_fn& row)
{
    // Over the bytes: the oldest pictures go first, each event keeping its row.
    while (held > max_bytes && with_picture_from < entries.size()) {
        entry& oldest = entries[with_picture_from++];
        if (!oldest.event || !oldest.event->image_size().isValid())
            continue;
        oldest.row = row(oldest.event);
        oldest.event.reset();
        held -= oldest.bytes;
        oldest.bytes = bytes_of(oldest.row);
        held += oldest.bytes;
    }
    // Still over either bound: the oldest events go.
    while (!entries.isEmpty() && (held > max_bytes || entries.size() > max_events)) {
        const entry& oldest = entries.first();
        held -= oldest.bytes;
        queued.erase(oldest.id);
        entries.removeFirst();
        with_picture_from = std::max(0, with_picture_from - 1);
    }
}

QList<models::events::record> unread_queue::take_rows(const row_fn& row)
{
    QList<models::events::record> rows;
    rows.reserve(entries.size());
    for (const entry& e : qAsConst(entries))
        rows.append(e.event ? row(e.event) : e.row);
    entries.clear();
    queued.clear();
    added = 0;
    held = 0;
    with_picture_from = 0;
    return rows;
}

} // namespace events
