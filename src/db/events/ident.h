// The identity of one event: the server that reported it and the event's number
// there.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace db::events {

struct ident {
    QString server; // empty: the main server
    quint64 id = 0;  // the event's "ID"

    // Both fields equal.
    bool operator==(const ident& other) const { return id == other.id && server == other.server; }
    bool operator!=(const ident& other) const { return !(*this == other); }
    // By server ident, then by number.
    bool operator<(const ident& other) const { return server == other.server ? id < other.id : server < other.server; }
};

} // namespace db::events

Q_DECLARE_METATYPE(db::events::ident)
