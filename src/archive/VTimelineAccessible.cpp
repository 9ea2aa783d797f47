#include "archive/VTimelineAccessible.h"

namespace {

QString accessible_name()
{
    return QStringLiteral("Шкала времени");
}

} // namespace

VTimelineAccessible::VTimelineAccessible(QWidget* flow)
    : QAccessibleWidget(flow, QAccessible::Slider, accessible_name())
{
}

QString VTimelineAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name)
        return accessible_name();
    return QAccessibleWidget::text(kind);
}

QAccessible::Role VTimelineAccessible::role() const
{
    return QAccessible::Slider;
}
