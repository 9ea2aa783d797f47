// The item delegate of the settings window's page tree: indented rows with details.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

// The row's background across the cell, its content from level × 20 + 12 (role 257,
// the tree level) and the details text (role 258) after it: from level × 20 + the
// text's width + 24, 48 px more with an icon, in "#dddede" on a selected row, else
// "#0575ad". Offsets count from the cell's left edge.
class settings_nav : public QStyledItemDelegate
{
public:
    static constexpr int level_role = Qt::UserRole + 1;
    static constexpr int details_role = Qt::UserRole + 2;
    static constexpr int level_indent = 20;
    static constexpr int content_offset = 12;
    static constexpr int details_gap = 24;
    static constexpr int icon_offset = 48;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace delegates
