// The JSON form of a side-navigation tag, as the settings records store it.
#pragma once

#include "common/sidenav_tags.h"

#include <QtCore/QJsonObject>

namespace settings {

// {"type": node type name, "ident": id}; an unknown name gives node type 0.
sidenav_tags::tag_compound tag_from_json(const QJsonObject& object);
QJsonObject tag_to_json(const sidenav_tags::tag_compound& tag);

} // namespace settings
