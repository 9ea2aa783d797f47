#include "archive/VTimelineAccessible.h"

#include "archive/VTimelineFlow.h"

namespace {

QString accessible_name()
{
    return QStringLiteral("Шкала времени");
}

QVariant seconds(const QDateTime& t)
{
    return t.isValid() ? QVariant(qint64(t.toSecsSinceEpoch())) : QVariant();
}

} // namespace

VTimelineAccessible::VTimelineAccessible(QWidget* flow)
    : QAccessibleWidget(flow, QAccessible::Slider, accessible_name())
{
}

VTimelineFlow* VTimelineAccessible::flow() const
{
    return qobject_cast<VTimelineFlow*>(object());
}

QString VTimelineAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name)
        return accessible_name();
    if (kind == QAccessible::Value) {
        const VTimelineFlow* f = flow();
        return f && f->position().isValid() ? f->position().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
    }
    return QAccessibleWidget::text(kind);
}

QAccessible::Role VTimelineAccessible::role() const
{
    return QAccessible::Slider;
}

void* VTimelineAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant VTimelineAccessible::currentValue() const
{
    const VTimelineFlow* f = flow();
    return f ? seconds(f->position()) : QVariant();
}

QVariant VTimelineAccessible::maximumValue() const
{
    const VTimelineFlow* f = flow();
    return f ? seconds(f->live_time()) : QVariant();
}

QVariant VTimelineAccessible::minimumValue() const
{
    const VTimelineFlow* f = flow();
    return f ? seconds(f->left_time()) : QVariant();
}

void VTimelineAccessible::setCurrentValue(const QVariant& value)
{
    bool ok = false;
    const qint64 s = value.toLongLong(&ok);
    VTimelineFlow* f = flow();
    if (!ok || !f)
        return;
    // A redraw only: the position stays (and nothing happens during a drag).
    f->update_position(QDateTime::fromSecsSinceEpoch(s), false);
}

QVariant VTimelineAccessible::minimumStepSize() const
{
    return QVariant(qint64(1));
}
