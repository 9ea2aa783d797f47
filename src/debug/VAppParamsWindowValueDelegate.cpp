#include "debug/VAppParamsWindowValueDelegate.h"

#include "core/mixins/settings/app_param.h"
#include "core/utils/widgets.h"

#include <QtGui/QPainter>

namespace delegates {

namespace {

const QPixmap& timer_pixmap()
{
    static const QPixmap pixmap = [] {
        const QSize size(24, 24);
        const QIcon icon =
            utils::tint_icon(QIcon(QStringLiteral(":svg/timer.svg")), QColor(0, 187, 119), size);
        return icon.pixmap(icon.actualSize(size));
    }();
    return pixmap;
}

} // namespace

void VAppParamsWindowValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant source = index.data(Qt::UserRole + 3);
    if (!show_timer || !source.canConvert<mixins::settings::app_param::param_source>()
        || source.value<mixins::settings::app_param::param_source>()
               != mixins::settings::app_param::param_source::counters
        || index.data(Qt::UserRole).toBool())
        return;
    painter->drawPixmap(option.rect.right() - 32, option.rect.top() + (option.rect.height() - 24) / 2,
                        timer_pixmap());
}

} // namespace delegates
