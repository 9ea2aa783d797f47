#include "sidenav/sidenav_hierarchy.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>

// Outside any namespace, as the resource's initialiser is declared there.
static void init_branch_icons()
{
    Q_INIT_RESOURCE(svg);
}

namespace delegates {

sidenav_hierarchy::sidenav_hierarchy(QObject* parent)
    : sidenav(parent)
{
    init_branch_icons();
}

void sidenav_hierarchy::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool current = source_index(index).data(sidenav_model::current_role).toBool();
    paint_panel(painter, option, index, current, option.rect);
    paint_separator(painter, option, index);
    if (!(option.state & QStyle::State_Children))
        return;
    const QString file = option.state & QStyle::State_Open ? QStringLiteral(":svg/sidenav/branch_opened.svg")
                                                           : QStringLiteral(":svg/sidenav/branch_closed.svg");
    const QPixmap mark = QIcon(file).pixmap(mark_size, mark_size);
    painter->drawPixmap(QRect(option.rect.left() + 8, option.rect.top() + 16, mark_size, mark_size), mark);
}

} // namespace delegates
