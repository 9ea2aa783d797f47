// The grid of a saved view (`common::view::grid_config`): width × height
// positions, numbered row by row from 0, some merged into larger cells (spans).
#pragma once

#include "serialization/serializable.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QSize>

namespace common {

class view_grid_config : public settings::serializable
{
public:
    // A merged area: the rectangle of `width` × `height` positions whose top-left
    // position is `origin`.
    class span : public settings::serializable
    {
    public:
        span() = default;
        span(int origin, quint64 width, quint64 height);

        // Members missing from the object keep their value.
        void read(const QJsonObject& object) override;
        // {"height", "origin", "width"}
        QJsonObject write() const override;

        bool operator==(const span& other) const;
        bool operator!=(const span& other) const { return !(*this == other); }

        int origin = 0;
        quint64 width = 0;
        quint64 height = 0;
    };

    // Grids read from files or servers are clamped to this many columns and rows.
    static constexpr quint64 max_side = 100;
    // The most cells any grid has; no fill of a view goes past it.
    static constexpr quint64 max_cells = max_side * max_side;
    // The largest grid the client itself makes (from_camera_count's 10 × 10 for more
    // than 64 cameras; the menus offer up to 8 × 8). A view of more cells is not
    // opened: each cell is a player widget, and a 100 × 100 view from a file or a
    // server took minutes, gigabytes and thousands of threads without showing.
    static constexpr quint64 max_shown_side = 10;
    static constexpr quint64 max_shown_cells = max_shown_side * max_shown_side;

    view_grid_config() = default;
    view_grid_config(quint64 width, quint64 height);

    // A square grid for n cameras: sides 1 to 8, then 10 for more than 64.
    static view_grid_config from_camera_count(quint64 n);

    bool is_valid() const { return width != 0 && height != 0; }
    // Whether the position lies in any span (its origin included).
    bool is_spanned(int position) const;
    bool any_spanned(const QList<int>& positions) const;
    // (width, height) of the first span whose origin is the position; (1, 1) else.
    QSize span_size(int position) const;
    // Whether a span lies inside the grid without wrapping past a row end, covers
    // at least one position and overlaps none of the spans held.
    bool fits(const span& s) const;

    // Maps every position to its visible slot: each position outside spans is one
    // slot, each span one slot at its top-left position, numbered in row order.
    void rebuild_slots();
    // The position that shows the slot; the slot itself when the map does not know it.
    int slot_of_cell(int slot) const;

    // "height", "width" (clamped to 0..max_side) and "spans"; spans that do not
    // fit the grid are dropped with a warning. The slot map is left alone.
    void read(const QJsonObject& object) override;
    // {"height", "spans", "width"}
    QJsonObject write() const override;
    // "grid"
    QString key() const override;

    quint64 width = 0;
    quint64 height = 0;
    QList<span> spans;
    // Position → slot; derived, rebuilt by rebuild_slots() only, never stored.
    QMap<int, int> slot_map;
};

} // namespace common

Q_DECLARE_METATYPE(common::view_grid_config)
Q_DECLARE_METATYPE(common::view_grid_config::span)
