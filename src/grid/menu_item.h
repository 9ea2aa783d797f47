// The data of a grid context-menu action: a command id and its argument.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

namespace common {

struct menu_item {
    int id = 0;
    QVariant argument;

    menu_item() = default;
    menu_item(int id, QVariant argument = {})
        : id(id)
        , argument(std::move(argument))
    {
    }
};

// Registers "common::menu_item".
void register_menu_item_meta_type();

} // namespace common

Q_DECLARE_METATYPE(common::menu_item)
