// JSON objects keyed by a 64-bit number ("ID" of events, "TS" of archive records),
// handed to the timelines by pointer through queued signals.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QMetaType>

namespace db {
using sorted_objects = QMap<unsigned long long, QJsonObject>;
} // namespace db

Q_DECLARE_METATYPE(db::sorted_objects*)

namespace db {

// Registers the pointer type under its name in signal signatures.
inline void register_sorted_objects()
{
    qRegisterMetaType<sorted_objects*>("QMap<unsigned long long,QJsonObject>*");
}

} // namespace db
