#include "grid/player_icons.h"

#include "widgets/icons.h"

// Outside any namespace, as the resource's initialiser is declared there.
void init_player_button_icons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(player_buttons);
        widgets::init_icons();
        return true;
    }();
    Q_UNUSED(done)
}
