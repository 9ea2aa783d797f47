// Item delegates of the navigation tree. delegates::sidenav holds what the three
// column delegates share: the map to the model's own index, the row button an
// element shows, the row panel and the line between roots.
#pragma once

#include "sidenav/VSideNav.h"

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

class sidenav : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Geometry of a row.
    static constexpr int row_height = 48;
    static constexpr int level_indent = 20;  // per tree level
    static constexpr int base_indent = 12;
    static constexpr int strip_width = 32;   // a button or a badge
    static constexpr int bar_width = 4;      // the left bar
    static constexpr const char* separator_color = "#3F4042";

    explicit sidenav(QObject* parent);

    // The index of sidenav_model behind an index of the view's model (the filter
    // proxy); an index of the model itself stays as it is.
    static QModelIndex source_index(const QModelIndex& index);
    // The tree level of the element: 0 for a root.
    static int depth(const QModelIndex& index);

    // The row button the element shows, from its node type, the administrator flag
    // of the main server's user and the views edit mode.
    VSideNav::btn_type button_type(const QModelIndex& index) const;
    bool has_button(const QModelIndex& index) const;

protected:
    // A copy of the option with the current element shown selected and without
    // hover and focus; with_content false also drops the text and the icon.
    QStyleOptionViewItem row_option(const QStyleOptionViewItem& option, const QModelIndex& index, bool current,
                                    bool with_content) const;
    // Draws the item panel of the row in rect, without text and icon.
    void paint_panel(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     bool current, const QRect& rect) const;
    // The 1-pixel line at the top of every root row but the first.
    static void paint_separator(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
};

} // namespace delegates
