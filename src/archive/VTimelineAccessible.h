// What screen readers and UI automation see of the time scale VTimelineFlow: a
// slider named "Шкала времени" whose value is the playback position in seconds
// since 1970, from the left edge of the scale up to the live time.
#pragma once

#include <QtGui/QAccessibleValueInterface>
#include <QtWidgets/QAccessibleWidget>

class VTimelineFlow;

class VTimelineAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit VTimelineAccessible(QWidget* flow);

    // Name: "Шкала времени"; Value: the position as "dd.MM.yyyy HH:mm:ss" (empty
    // without a position); other kinds as the widget gives them.
    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Seconds since 1970 (64-bit) of the position, the live time and the left edge;
    // invalid while the time is not valid.
    QVariant currentValue() const override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    // Redraws the scale at that many seconds since 1970 without moving the
    // position; a value that is no number changes nothing.
    void setCurrentValue(const QVariant& value) override;
    QVariant minimumStepSize() const override;

private:
    VTimelineFlow* flow() const;
};
