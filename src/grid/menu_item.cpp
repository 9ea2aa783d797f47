#include "grid/menu_item.h"

namespace common {

void register_menu_item_meta_type()
{
    qRegisterMetaType<menu_item>("common::menu_item");
}

} // namespace common
