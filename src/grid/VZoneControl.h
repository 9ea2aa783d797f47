// The guard-zone control cell of a grid. This first form is bound to the server
// named in its key and keeps it; the zone list and its buttons come later.
#pragma once

#include "grid/VGridWidget.h"

class VZoneControl : public VGridWidget
{
    Q_OBJECT

public:
    explicit VZoneControl(QWidget* parent = nullptr);

    // The zone-control cell of the bound server.
    common::view_cell data() const override;
    // Binds the cell to the key's server; the data may be null. Always true.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    // The dynamic property "placement": "grid" when on, cleared otherwise.
    void set_grid_placement(bool in_grid);
    QString server() const { return m_key.server; }

signals:
    void open_floating_plan(storage::entry_key key);

protected:
    void paintEvent(QPaintEvent* event) override;
};
