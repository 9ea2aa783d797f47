// Key of an item that can be opened in a grid cell or dragged between windows.
#pragma once

#include "storage/entry_type.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace storage {

struct entry_key {
    QString server; // empty: the main server
    int type = none;
    quint64 id = 0;

    entry_key() = default;
    entry_key(QString server, int type, quint64 id);

    bool is_valid() const { return type != none; }

    // "main/camera/5", "{uuid}/map/3".
    QString to_string() const;
    // Never fails: a bad text gives the default (invalid) key.
    static entry_key from_string(const QString& text);
    // Text forms joined by ",".
    static QString list_to_string(const QList<entry_key>& keys);
    // One key per comma-separated part; an empty part gives an invalid key.
    static QList<entry_key> list_from_string(const QString& text);
    // "основной/камера/5", for logs and messages.
    QString to_display_string() const;

    bool operator==(const entry_key& other) const;
    bool operator!=(const entry_key& other) const { return !(*this == other); }
    bool operator<(const entry_key& other) const;
};

using entry_key_list = QList<entry_key>;

void register_entry_key_meta_type();

} // namespace storage

Q_DECLARE_METATYPE(storage::entry_key)
