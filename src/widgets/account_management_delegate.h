// The item delegate of the accounts tree that marks the rows the model flags.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates::settings {

// A row whose role 260 is true (the current account and its server) reaches the
// style with State_On, which the style sheets mark.
class account_management : public QStyledItemDelegate
{
public:
    static constexpr int flag_role = Qt::UserRole + 4;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace delegates::settings
