// Column 2 of the navigation tree: the branch mark of elements with children.
#pragma once

#include "sidenav/sidenav_delegate.h"

namespace delegates {

class sidenav_hierarchy : public sidenav
{
    Q_OBJECT

public:
    static constexpr int mark_size = 16;

    explicit sidenav_hierarchy(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace delegates
