// The guard-zone control cell of a grid. This first form is bound to the server
// named in its key, offers the web cells' "Удалить" in edit mode and is dragged by
// its body in edit mode; the zone list and its buttons come later.
#pragma once

#include "grid/VGridWidget.h"

#include <QtCore/QPoint>

class VZoneControl : public VGridWidget
{
    Q_OBJECT

public:
    // Menu command id of removing the cell.
    static constexpr int remove_command = 1;

    explicit VZoneControl(QWidget* parent = nullptr);

    // "Удалить" (id 1) in edit mode when the grid shows a saved view.
    void fill_context_menu(QMenu* menu, bool in_view) override;
    // The zone-control cell of the bound server.
    common::view_cell data() const override;
    // Binds the cell to the key's server; the data may be null. Always true.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    void set_edit_mode(bool on) override;
    // The dynamic property "placement": "grid" when on, cleared otherwise.
    void set_grid_placement(bool in_grid);
    QString server() const { return m_key.server; }

signals:
    void open_floating_plan(storage::entry_key key);

protected:
    void paintEvent(QPaintEvent* event) override;
    // In edit mode a left-drag of the platform's drag distance drags the cell.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint drag_start;
    bool left_pressed = false;
};
