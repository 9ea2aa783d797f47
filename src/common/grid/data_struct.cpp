#include "common/grid/data_struct.h"

namespace common::grid {

data_struct::data_struct(int type)
    : m_type(type)
{
}

QString data_struct::type_name(int type)
{
    switch (type) {
    case invalid: return QStringLiteral("invalid");
    case map: return QStringLiteral("map");
    case plan: return QStringLiteral("plan");
    case player: return QStringLiteral("player");
    case quick_player: return QStringLiteral("quick player");
    case zone_control: return QStringLiteral("zone control");
    default: return QStringLiteral("unknown");
    }
}

} // namespace common::grid
