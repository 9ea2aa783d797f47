// Kinds of item a side-navigation key names.
#pragma once

#include <QtCore/QString>

namespace storage {

enum entry_type : int {
    none = 0,
    camera = 1,
    common_view = 2,
    map = 3,
    plan = 4,
    private_view = 5,
    quick_player = 6,
    zone_control = 7,
};

// "camera", "common_view", …; empty for none and unknown values.
QString entry_type_name(int type);
// 0 unless name is one of the names above exactly.
int entry_type_from_name(const QString& name);
// "камера", "общий вид", …; "неизвестный" for none and unknown values.
QString entry_type_label(int type);

} // namespace storage
