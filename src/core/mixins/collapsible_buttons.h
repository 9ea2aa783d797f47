// Base of a bar whose action buttons fold into one overflow button when the
// bar gets narrow and come back when it widens. The owner decides when to fold
// (collapse_step) and builds the overflow menu from collapsed_buttons, using
// each button's dynamic property "collapse_tag" (unsigned) to tell them apart.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QVector>

class QObject;
class QWidget;

namespace mixins {

class collapsible_buttons
{
public:
    collapsible_buttons() = default;
    virtual ~collapsible_buttons();
    collapsible_buttons(const collapsible_buttons&) = delete;
    collapsible_buttons& operator=(const collapsible_buttons&) = delete;

    // Called once after the bar is built: hides the overflow button, makes every
    // button available and shows it. The first button of the list folds first.
    void set_buttons(const QList<QWidget*>& buttons, QWidget* more_button);
    // Folds (two buttons when none is folded yet, else one) or unfolds (both
    // when exactly two are folded, else one) one step; unavailable buttons move
    // along hidden and do not count. The overflow button is then shown exactly
    // while an available button is folded.
    void collapse_step(bool collapse);
    // Takes a button out of the bar (or lets it back) for the current mode; a
    // folded button stays folded. Nothing for a button that is not managed.
    void set_button_available(QWidget* button, bool available);

    // Folded buttons that are available.
    int collapsed_count() const;
    // The same, in the order in which they were folded.
    QList<QWidget*> collapsed_buttons() const;
    // The button's "collapse_tag"; 0 for an object that is not a managed button.
    uint collapse_tag(QObject* button) const;

private:
    void update_more_button();

    // Every managed button and whether it may be shown at all.
    QMap<QWidget*, bool> available;
    QWidget* more_button = nullptr;
    // Buttons in the bar; the last one folds next.
    QVector<QWidget*> shown;
    // Folded buttons; the last one comes back next.
    QVector<QWidget*> collapsed;
};

} // namespace mixins
