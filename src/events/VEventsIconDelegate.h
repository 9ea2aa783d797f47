// The delegate of the journal's icon column: the row icon centred over the background.
#pragma once

#include "widgets/table_background_delegate.h"

// The icon at the option's decoration size (24 × 24 when none is given), centred in
// the cell, in its "on" state on a selected row; a null icon leaves the background only.
class VEventsIconDelegate : public delegates::table_background
{
public:
    static constexpr int icon_column = 2;

    using delegates::table_background::table_background;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
