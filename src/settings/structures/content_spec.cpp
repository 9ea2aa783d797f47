#include "settings/structures/content_spec.h"

#include "serialization/json_forms.h"
#include "settings/structures/constants.h"

namespace settings::structures {

namespace {

const QString type_key = QStringLiteral("type");
const QString ref_id_key = QStringLiteral("ref_id");
const QString sub_scope_key = QStringLiteral("sub_scope");

} // namespace

content_spec::content_spec()
    : type(content_kind::empty)
{
}

content_spec::content_spec(QString content_type, qint64 id, QString scope)
    : type(std::move(content_type))
    , ref_id(id)
    , sub_scope(std::move(scope))
{
}

void content_spec::read(const QJsonObject& object)
{
    read_field(object, type_key, type);
    read_truncated(object, ref_id_key, ref_id);
    read_field(object, sub_scope_key, sub_scope);
}

QJsonObject content_spec::write() const
{
    return {{ref_id_key, ref_id}, {sub_scope_key, sub_scope}, {type_key, type}};
}

bool content_spec::operator==(const content_spec& other) const
{
    return type == other.type && ref_id == other.ref_id && sub_scope == other.sub_scope;
}

} // namespace settings::structures
