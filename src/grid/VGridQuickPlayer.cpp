#include "grid/VGridQuickPlayer.h"

VGridQuickPlayer::VGridQuickPlayer(QWidget* parent, utils::clock* clock)
    : VGridPlayer(common::grid::data_struct::quick_player, parent, clock)
{
}

common::view_cell VGridQuickPlayer::data() const
{
    return common::view_cell::make_quick_player();
}
