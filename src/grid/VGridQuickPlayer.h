// The quick-player cell: a player in a view's quick-player slot, showing whatever
// camera is put there for the moment; the view keeps only the empty slot.
#pragma once

#include "grid/VGridPlayer.h"

class VGridQuickPlayer : public VGridPlayer
{
    Q_OBJECT

public:
    explicit VGridQuickPlayer(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // The quick-player cell, whatever camera plays in it.
    common::view_cell data() const override;
};
