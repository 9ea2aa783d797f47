// The content that a display-profile assignment puts on a monitor: its kind, the id
// of the view, map, plan or alarm monitor shown, and the scope it belongs to.
#pragma once

#include "serialization/serializable.h"

namespace settings::structures {

class content_spec : public serializable
{
public:
    content_spec();
    content_spec(QString type, qint64 ref_id, QString sub_scope = QString());

    // "type", "ref_id" (a number, fraction dropped), "sub_scope"; missing members keep their value.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;

    bool operator==(const content_spec& other) const;
    bool operator!=(const content_spec& other) const { return !(*this == other); }

    QString type;       // one of content_kind
    qint64 ref_id = 0;  // alarm monitor, map, plan or view id
    QString sub_scope;  // server identifier, report name or "common" / "private"
};

} // namespace settings::structures
