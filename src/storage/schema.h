// A plan (building schema) as a server reports it.
#pragma once

#include "storage/entry_key.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace common {

struct schema {
    int id = 0;        // "ID"
    QString name;      // "Name"
    int parent_id = 0; // "ParentID"
    QString server;    // the server that reported the plan
    QString url;       // "URL", the plan page

    // (server, plan, id)
    storage::entry_key key() const;

    bool operator==(const schema& other) const;
    bool operator!=(const schema& other) const { return !(*this == other); }
};

void register_schema_meta_type();

} // namespace common

Q_DECLARE_METATYPE(common::schema)
