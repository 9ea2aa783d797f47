#include "styling/proxies/engineering_menu.h"

namespace styling::proxies {

engineering_menu::engineering_menu(QStyle* base)
    : generic_menu(base)
{
}

} // namespace styling::proxies
