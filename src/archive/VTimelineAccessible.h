// What screen readers and UI automation see of the time scale VTimelineFlow: a
// slider named "Шкала времени".
#pragma once

#include <QtWidgets/QAccessibleWidget>

class VTimelineAccessible : public QAccessibleWidget
{
public:
    explicit VTimelineAccessible(QWidget* flow);

    // Name: "Шкала времени"; other kinds as the widget gives them.
    QString text(QAccessible::Text kind) const override;
    QAccessible::Role role() const override;
};
