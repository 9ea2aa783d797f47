// A saved view: a named grid of cells (cameras, maps, plans, quick players,
// zone controls), with its two JSON forms and the arithmetic of its grid.
#pragma once

#include "common/camera/ident.h"
#include "common/element.h"
#include "common/view_cell.h"
#include "common/view_grid_config.h"
#include "storage/entry_type.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSize>
#include <QtCore/QString>

class QIcon;

namespace utils {
class clock;
}

namespace common {

class view : public element
{
public:
    using cell = view_cell;
    using grid_config = view_grid_config;

    view();

    // JSON forms. Without "version" (or with 1) the old form, otherwise the new one.
    void read(const QJsonObject& object) override;
    // The old form when every cell is a camera cell, otherwise the new one.
    QJsonObject write() const override;
    // Old form: "cameras" (one camera object per cell), "count", "bounds", "grid".
    // "count" is bounded by the grid's cell count (max_cells without a grid), the
    // cells by max_cells and by the read budget of the thread (view_read_budget).
    void deserialize_v1(const QJsonObject& object);
    // New form: "cells" of {"key", "data"} and {"empty": n} runs, then filled to
    // capacity. Runs never take the cells past the grid's cell count, listed cells
    // never past max_cells, and none of them nor the fill past the read budget.
    void deserialize_v2(const QJsonObject& object);
    QJsonObject serialize_v1() const;
    // "created" and "updated" are the time of writing (clock: nullptr for the system's).
    QJsonObject serialize_v2(utils::clock* clock = nullptr) const;

    // Geometry. Without a valid grid a square of the whole square root of count.
    QSize grid_size() const;
    quint64 cell_count() const;
    // Number of visible slots: every span counts once; count without a valid grid.
    quint64 capacity() const;
    bool is_single() const { return capacity() == 1; }
    // ":svg/cam_view/gridN.svg" for a square grid without merged cells and N × N
    // cells, ":svg/cam_view/grid_merged.svg" otherwise; empty for other counts.
    QString grid_icon_name() const;
    QIcon grid_icon() const;
    // Whether the two views can share one laid-out grid.
    bool same_grid(const view& other) const;

    // Appends empty camera cells up to the cell count (at most max_cells).
    void fill_empty_cells();
    // Appends empty camera cells up to the capacity (at most max_cells).
    void fill_to_capacity();
    void clear_spans();
    // Removes the span whose origin is the position, then fills to capacity.
    void remove_span(int position);

    // Placement: the first invalid cell among the first capacity cells takes it.
    bool add_cell(const cell& c);
    // False as well when the camera is in the view already.
    bool add_camera(const camera::ident& camera);
    // Nothing for an index outside the cells.
    void set_camera(int index, const camera::ident& camera);
    // Every cell becomes an empty camera cell; the number of cells stays.
    void clear_cells();
    camera::ident_list cameras(bool only_valid) const;
    int index_of_camera(const camera::ident& camera) const;
    bool contains_camera(const camera::ident& camera) const;
    bool has_cell_type(const QList<storage::entry_type>& types) const;
    // The next quick-player cell after the one that took the last item, wrapping;
    // -1 when there is none.
    int next_quick_player();

    // A 1 × 1 view of one camera.
    static view from_camera(const camera::ident& camera);

    int id = 0;
    QString name;
    int view_type = 0; // 1 grid, 2 map, 3 plan; 0 not set
    quint64 count = 0;
    QList<cell> cells;
    QString bounds; // a map view's visible area; old form only
    grid_config grid;
    int quick_player_cursor = -1; // not stored
    utils::clock* clock = nullptr; // the time that write() stamps; nullptr: the system's; not stored

    // The most cells that the views of one settings record hold after reading, in all
    // (view_read_budget): the old form writes about 340 bytes per cell, so they stay
    // far inside a settings file (settings::max_settings_file_size).
    static constexpr quint64 max_record_cells = 50000;
    // The most cells that the views of all the records of one user file hold, in all
    // (about 51 MB in the old form): a change that would pass it is refused, so that
    // the file the client writes is always one it reads back.
    static constexpr quint64 max_file_cells = 150000;
};

// Bounds the cells that reading views creates on this thread, in all, while it lives:
// a reader that takes a whole record of views (a user settings record) opens one, so
// that grids asking for the most cells each cannot make the record, its file or the
// memory grow past it. Each view keeps the cells read before the budget ran out; one
// warning tells when it does. An inner budget gives no more than the outer one has left.
// Not copied; lives on the stack of the thread that reads.
class view_read_budget
{
public:
    explicit view_read_budget(quint64 cells);
    ~view_read_budget();
    view_read_budget(const view_read_budget&) = delete;
    view_read_budget& operator=(const view_read_budget&) = delete;

    // What the innermost budget of this thread has left; max_cells of a grid without one.
    static quint64 left();
    // Takes the cells that a view read from every budget of this thread.
    static void take(quint64 cells);
    // A view could not have all its cells: warns once per budget.
    static void ran_out(const QString& view_name);

private:
    quint64 cells_left;
    bool warned = false;
    view_read_budget* outer;
};

// Registers "common::view", "common::view::grid_config" and "common::view::grid_config::span".
void register_view_meta_types();

} // namespace common

Q_DECLARE_METATYPE(common::view)
