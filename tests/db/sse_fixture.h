// What the event-stream tests share: a recorder of a connection's callbacks and
// the journal text written meanwhile.
#pragma once

#include "db/events/sse_connection.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ssetest {

// The callbacks of a connection, in the order they came, as texts:
// "status true", "status false", "closed", "error N", "data <ID>".
struct recorder {
    QStringList calls;
    QList<db::events::event_ptr> events;

    void attach(db::events::sse_connection& connection);
    QList<quint64> ids() const;
};

// Every journal record of the category newer than mark, its source and lines
// joined by " | ", one text per record.
QStringList journal_since(qint64 mark, int category);
// True when some text holds needle.
bool holds(const QStringList& texts, const QString& needle);

} // namespace ssetest
