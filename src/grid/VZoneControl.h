// The guard-zone control: the guard zones of one server with their states, their
// arm and disarm buttons, the plans each lies on, the reset of all alarms and the
// state of the server's event stream. A grid cell (content type zone control) and a
// floating window (kind guard_monitor, "server:" + the server or "main").
#pragma once

#include "db/events/event.h"
#include "grid/VGridWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QPoint>
#include <QtWidgets/QMessageBox>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

namespace delegates {
class label;
class zone_control_button;
class zone_schemas_button;
} // namespace delegates

namespace models {
class zones;
}

namespace api {
class client;
}

class VZoneControl : public VGridWidget, public mixins::floating_window
{
    Q_OBJECT

public:
    // Menu command id of removing the cell.
    static constexpr int remove_command = 1;
    // Widths of the columns after the first; the first takes the rest.
    static constexpr int narrow_column_width = 48;
    static constexpr int action_column_width = 200;
    static constexpr int fixed_columns_width = 2 * narrow_column_width + action_column_width;

    explicit VZoneControl(QWidget* parent = nullptr);
    ~VZoneControl() override;

    // Binds the control to a server (empty: the main server). Another server than
    // the bound one rebinds: the list empties and a shown control fetches the new
    // one; the same server changes nothing.
    void set_server(const QString& server_ident);
    QString server() const { return bound_server; }
    bool is_bound() const { return bound; }
    bool is_connected() const { return connected; }
    // The dynamic property "placement": "grid" when on, cleared otherwise.
    void set_grid_placement(bool in_grid);
    // Fetches the zones of the bound server; a failed fetch keeps the list. A call
    // while a fetch runs asks for one more fetch after it.
    void reload();
    // Arms a disarmed zone, or disarms an armed one after asking; other states do nothing.
    void toggle_zone(uint zone_id);
    // The menu of the zone's plans at pos; nothing when the zone has no known plan.
    void show_schemas_menu(uint zone_id, QPoint pos);

    models::zones* model() const { return zones_model; }
    QTreeView* tree() const { return zones; }

    // Grid cell operations.
    // "Удалить" (id 1) in edit mode when the grid shows a saved view.
    void fill_context_menu(QMenu* menu, bool in_view) override;
    // The zone-control cell of the bound server.
    common::view_cell data() const override;
    // Binds the cell to the key's server; the data may be null. Always true.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    // In edit mode the tree lets the mouse through, so the whole cell can be dragged.
    void set_edit_mode(bool on) override;

    // Floating window.
    bool is_fullscreen() const override { return false; }
    // Binds to the record's server ("main": the main server), takes its geometry
    // and fetches.
    void restore(const ::settings::structures::floating_window& record) override;
    void set_fullscreen(bool) override {}
    ::settings::structures::floating_window save() const override;

signals:
    void open_floating_plan(storage::entry_key key);

public slots:
    void on_reset_btn_clicked();
    void sse_connection(QString server, bool connected);
    void sse_event(QString server, db::events::event_ptr event);

protected:
    void paintEvent(QPaintEvent* event) override;
    // In edit mode a left-drag of the platform's drag distance drags the cell.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void update_columns();
    void set_connection_state(bool c);
    void update_status();
    // Runs a request on the bound server's client; its failures are swallowed (the
    // refetch after it shows the real state). False when the server is not registered.
    bool send(const std::function<void(api::client&)>& request);
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons);

    QLabel* status_l;
    QLabel* status;
    QLabel* sse_status;
    QTreeView* zones;
    QPushButton* reset_btn;
    delegates::zone_control_button* control_delegate;
    delegates::label* label_delegate;
    delegates::zone_schemas_button* schemas_delegate;
    QPoint drag_start;
    bool left_pressed = false;
    bool bound = false;
    models::zones* zones_model;
    QString bound_server;
    bool connected = false;
    // A fetch is running; another was asked for meanwhile.
    bool reloading = false;
    bool reload_pending = false;
};
