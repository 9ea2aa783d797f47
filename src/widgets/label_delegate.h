// The item delegate of label rows: an optional hover highlight and a details text.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

// Draws the item without the focus frame, and without the hover state unless
// hover_enabled; with details, role 258 follows the item's text 12 px after it,
// elided to the cell, in "#0575ad". Base of the zone button delegates.
class label : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int details_role = Qt::UserRole + 2;
    static constexpr int details_gap = 12;

    using QStyledItemDelegate::QStyledItemDelegate;

    void set_hover_enabled(bool on) { hover_enabled = on; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paint_label(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     bool details) const;

private:
    bool hover_enabled = false;
};

} // namespace delegates
