// The identity of one event: its server and its number there.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace db::events {

struct ident {
    QString server; // empty for the main server
    quint64 id = 0;

    bool operator==(const ident& other) const { return server == other.server && id == other.id; }
    bool operator!=(const ident& other) const { return !(*this == other); }
    // By server text, then by number.
    bool operator<(const ident& other) const
    {
        return server != other.server ? server < other.server : id < other.id;
    }

    // Long form "-/12" or "{a1b2…}/12"; short form "M12" or "a1-f0 12".
    QString to_string(bool short_form = false) const;
};

inline uint qHash(const ident& key, uint seed = 0)
{
    return ::qHash(key.server, seed) ^ ::qHash(key.id, seed);
}

} // namespace db::events

Q_DECLARE_METATYPE(db::events::ident)
