#include "settings/tag_json.h"

#include <cmath>
#include <limits>

namespace settings {

sidenav_tags::tag_compound tag_from_json(const QJsonObject& object)
{
    // Ids are unsigned 32-bit; a negative whole number is taken as its 32-bit pattern.
    quint32 id = 0;
    const QJsonValue ident = object.value(QStringLiteral("ident"));
    const double d = ident.toDouble(0.5);
    if (ident.isDouble() && std::floor(d) == d && d >= std::numeric_limits<qint32>::min()
        && d <= std::numeric_limits<quint32>::max())
        id = static_cast<quint32>(static_cast<qint64>(d));
    return sidenav_tags::tag_compound(
        sidenav_tags::node_tag_from_string(object.value(QStringLiteral("type")).toString()), id);
}

QJsonObject tag_to_json(const sidenav_tags::tag_compound& tag)
{
    return {{QStringLiteral("ident"), static_cast<qint64>(tag.id)},
            {QStringLiteral("type"), sidenav_tags::node_tag_to_string(tag.type)}};
}

} // namespace settings
