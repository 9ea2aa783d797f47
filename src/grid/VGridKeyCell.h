// A cell that keeps the key it was opened with and shows nothing of it yet: the
// grid's map, plan, quick-player and zone-control cells, and the camera cell until
// its player is built.
#pragma once

#include "grid/VGridWidget.h"

class VGridKeyCell : public VGridWidget
{
    Q_OBJECT

public:
    // type: a common::grid::data_struct kind; the log category follows from it.
    explicit VGridKeyCell(int type, QWidget* parent = nullptr);

    static int log_category_of(int type);

    common::view_cell data() const override;
    // Map, plan, player and quick player: data of the cell's own type only. Zone
    // control: takes the key's server alone and always opens.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
