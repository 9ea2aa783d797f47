// A saved view shown as a grid of cells: the view's positions, merged spans and
// slots laid out in a QGridLayout of cell widgets.
#pragma once

#include "app/mixins/logging/writer.h"
#include "common/sidenav_tags.h"
#include "common/view.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QStackedWidget;
class QVBoxLayout;
class VGridPlayer;
class VGridWidget;

namespace db {
class server;
}

class VGridView : public QWidget, public mixins::logging::writer
{
    Q_OBJECT

public:
    explicit VGridView(QWidget* parent = nullptr);
    ~VGridView() override;

    // Shows a view; an invalid start means live. Cells of a view with the same grid
    // as the shown one are kept and reset, otherwise rebuilt. A call made while
    // another open runs on this thread (a nested event loop) runs after it.
    void open_view(sidenav_tags::tag_compound tag, const common::view& view, QDateTime start);
    // Opens an empty view: one empty player cell.
    void close_view();
    common::view view() const { return m_view; }
    void set_clear_on_hide(bool on) { clear_on_hide = on; }
    bool is_edit_mode() const { return edit_mode; }

    // Every cell of the layout, in layout order (the focused cell too when asked).
    void for_each_cell(bool include_focused, const std::function<void(VGridWidget*)>& fn) const;
    // The first cell of the layout with that slot, or null.
    VGridWidget* widget_at_slot(uint slot) const;
    // Creates, opens and places the cell of one position; false when the position
    // lies inside a span and uses up no slot.
    bool setup_grid_widget(bool reuse, int column, int row, uint slot);
    // The cell for a view cell by its key type; null for kinds no cell shows.
    VGridWidget* create_cell(const common::view::cell& cell, uint slot);
    // Opens a camera of the registry in a player cell; with update_view the view's
    // cell of that slot becomes the camera and view_data_changed is emitted.
    void open_player(VGridPlayer* player, const common::camera::ident& camera, const QDateTime& time,
                     bool update_view);
    // The user setting "ratio" (or "va_type") for a camera whose own flag is given:
    // 0 on for every camera, 1 the camera's flag, anything else off.
    static bool setting_for_camera(int setting, bool camera_flag);
    // Where open_player finds a camera's server (the program's registry by default).
    using server_lookup = std::function<db::server*(const common::camera::ident& camera)>;
    void set_server_lookup(server_lookup lookup) { find_server = std::move(lookup); }
    // Limits the cell to its share of the grid.
    void update_cell_size(VGridWidget* cell);
    QGridLayout* layout_of_cells() const { return grid_layout; }

    // The fastest archive play a server allows its user ("MaxArchiveSpeed"), or
    // nothing when the server is not known.
    using speed_limit_fn = std::function<std::optional<int>(const QString& server)>;
    static constexpr int default_max_archive_speed = 16;
    // The smallest limit over the servers of the view's valid cameras (the main
    // server's empty ident included), a limit of 0 counting as 16; 16 when no server
    // is known.
    static int max_archive_speed(const common::view& view, const speed_limit_fn& limit_of);
    // The limits of the program's server registry.
    static std::optional<int> registry_speed_limit(const QString& server);

    // Whether the shown view holds the camera.
    bool has_camera(const common::camera::ident& camera) const;
    // Reopens every player of the layout that shows the camera, when the view holds it.
    void reopen_camera(const common::camera::ident& camera, bool store_preview);
    // Resets every player (the focused one too) whose camera's server is no longer
    // in the registry; cameras of the main server are never reset.
    void reset_players_without_server();

signals:
    void view_data_changed(sidenav_tags::tag_compound tag, common::view view);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void open_view_locked(const sidenav_tags::tag_compound& tag, const common::view& view,
                          const QDateTime& start);
    void clear_grid();
    // Runs the call now, or after the open that holds view_mutex.
    void run_serialised(std::function<void()> call);

    QVBoxLayout* focus_layout = nullptr;
    QGridLayout* grid_layout = nullptr;
    QWidget* focus_page = nullptr;
    QWidget* grid_page = nullptr;
    QWidget* focus_substitute = nullptr;
    QStackedWidget* stack = nullptr;
    bool use_previews = true;
    bool clear_on_hide = false;
    int timeline_slot = -1;
    QDateTime start_time;
    bool edit_mode = false;
    bool focus_mode = false;
    VGridWidget* focused_cell = nullptr;
    int alarm_monitor_mode = 0;
    bool online = true;
    QMutex view_mutex;
    QList<std::function<void()>> deferred_opens;
    server_lookup find_server;
    sidenav_tags::tag_compound tag;
    common::view m_view;
};
