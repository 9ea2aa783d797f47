// A camera's identity: its server and its number there, with its display options.
#pragma once

#include "common/camera/data.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

class QDebug;
class QJsonArray;

namespace common::camera {

class ident
{
public:
    ident() = default;
    ident(QString server, uint id, camera::data data = camera::data());

    bool is_valid() const { return id != 0; }

    // Long form "-/12" or "{a1b2-c3d4}/7"; short form "M12" or "a1-d4 7".
    QString to_string(bool short_form = false) const;

    // "id", "guid" and the data keys of one flat object.
    void read(const QJsonObject& object);
    QJsonObject write(bool without_data = false) const;

    // Server and id only; the data takes no part.
    bool operator==(const ident& other) const;
    bool operator!=(const ident& other) const { return !(*this == other); }
    bool operator<(const ident& other) const;

    QString server; // empty: the main server
    uint id = 0;
    camera::data data;
};

using ident_list = QList<ident>;

// The members of a (in order, with duplicates) whose server and id b does not hold.
ident_list difference(const ident_list& a, const ident_list& b);
// Older configurations: [{"GUID": …, "ID": …}, …].
ident_list legacy_ident_list(const QJsonArray& array);

QDebug operator<<(QDebug debug, const ident& value);

// Registers ident, ident_list and angle under their full names, and the comparators
// of ident (server, then number; the view data ignored) for QVariant comparison.
void register_meta_types();

} // namespace common::camera

Q_DECLARE_METATYPE(common::camera::ident)
Q_DECLARE_METATYPE(common::camera::ident_list)
