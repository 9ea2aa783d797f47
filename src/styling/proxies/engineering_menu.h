// Style of the engineering menu; the generic menu style under its own name.
#pragma once

#include "styling/proxies/generic_menu.h"

namespace styling::proxies {

class engineering_menu : public generic_menu
{
public:
    // A null base follows the application style (see generic_menu).
    explicit engineering_menu(QStyle* base = nullptr);
};

} // namespace styling::proxies
