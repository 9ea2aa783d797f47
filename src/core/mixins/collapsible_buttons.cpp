#include "core/mixins/collapsible_buttons.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace mixins {

collapsible_buttons::~collapsible_buttons() = default;

void collapsible_buttons::set_buttons(const QList<QWidget*>& buttons, QWidget* more)
{
    available.clear();
    shown.clear();
    collapsed.clear();
    more_button = more;
    if (more_button)
        more_button->hide();
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        QWidget* button = *it;
        if (!button || available.contains(button))
            continue;
        available.insert(button, true);
        button->show();
        shown.push_back(button);
    }
}

void collapsible_buttons::collapse_step(bool collapse)
{
    if (collapse) {
        const bool any_shown = std::any_of(shown.cbegin(), shown.cend(), [this](QWidget* b) { return available.value(b); });
        if (!any_shown)
            return;
        const int step = collapsed_count() == 0 ? 2 : 1;
        for (int moved = 0; moved < step && !shown.isEmpty();) {
            QWidget* button = shown.takeLast();
            collapsed.push_back(button);
            button->hide();
            if (available.value(button))
                ++moved;
        }
    } else {
        const int folded = collapsed_count();
        if (folded == 0)
            return;
        const int step = folded == 2 ? 2 : 1;
        for (int moved = 0; moved < step && !collapsed.isEmpty();) {
            QWidget* button = collapsed.takeLast();
            shown.push_back(button);
            const bool may_show = available.value(button);
            button->setVisible(may_show);
            if (may_show)
                ++moved;
        }
    }
    update_more_button();
}

void collapsible_buttons::set_button_available(QWidget* button, bool is_available)
{
    if (!button || !available.contains(button))
        return;
    available[button] = is_available;
    if (is_available && !collapsed.contains(button))
        button->show();
    else if (!is_available && shown.contains(button))
        button->hide();
    update_more_button();
}

int collapsible_buttons::collapsed_count() const
{
    return static_cast<int>(
        std::count_if(collapsed.cbegin(), collapsed.cend(), [this](QWidget* b) { return available.value(b); }));
}

QList<QWidget*> collapsible_buttons::collapsed_buttons() const
{
    QList<QWidget*> result;
    for (QWidget* button : collapsed) {
        if (available.value(button))
            result << button;
    }
    return result;
}

uint collapsible_buttons::collapse_tag(QObject* button) const
{
    // Compared as pointers only: the object may be anything the caller holds.
    for (auto it = available.cbegin(); it != available.cend(); ++it) {
        if (static_cast<QObject*>(it.key()) == button)
            return button->property("collapse_tag").toUInt();
    }
    return 0;
}

void collapsible_buttons::update_more_button()
{
    if (more_button)
        more_button->setVisible(collapsed_count() > 0);
}

} // namespace mixins
