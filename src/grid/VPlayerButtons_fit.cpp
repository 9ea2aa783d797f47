// VPlayerButtons: the overflow fit (the buttons that fit the bar's free space, the
// rest in the actions menu), the playback controls' place and the bar's modes.
#include "grid/VPlayerButtons.h"

#include "archive/VPlayerTimeline.h"
#include "playback_controls/VPlaybackControls.h"
#include "widgets/VElidedButton.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

#include <algorithm>

VPlayerButtons::record VPlayerButtons::lookup(const QString& context, QWidget* widget) const
{
    const auto found = contexts.constFind(context);
    if (found == contexts.constEnd())
        return record();
    return found->value(widget, record());
}

bool VPlayerButtons::available_now(QWidget* widget) const
{
    return lookup(context_name, widget).available;
}

bool VPlayerButtons::is_available(btn_type type, const QString& context) const
{
    QWidget* widget = button(type);
    return widget && lookup(context.isEmpty() ? context_name : context, widget).available;
}

int VPlayerButtons::available_collapsed() const
{
    return int(std::count_if(collapsed_stack.cbegin(), collapsed_stack.cend(),
                             [this](QPushButton* b) { return available_now(b); }));
}

int VPlayerButtons::available_shown() const
{
    return int(
        std::count_if(shown_stack.cbegin(), shown_stack.cend(), [this](QPushButton* b) { return available_now(b); }));
}

void VPlayerButtons::update_actions_button()
{
    actions_btn->setVisible(available_collapsed() > 0 && available_now(actions_btn));
}

void VPlayerButtons::set_free_space_source(std::function<int()> source)
{
    free_space_source = std::move(source);
}

int VPlayerButtons::free_space() const
{
    return free_space_source ? free_space_source() : free_spacer->geometry().width();
}

void VPlayerButtons::fit_buttons()
{
    if (centred) {
        fit_buttons_centred();
        return;
    }
    const int w = free_space();
    const bool blocked = blockSignals(true);
    if (w < collapse_below_px && available_shown() > 0) {
        const int n = available_collapsed() == 0 ? 2 : 1;
        int moved = 0;
        while (moved < n && !shown_stack.isEmpty()) {
            QPushButton* top = shown_stack.takeLast();
            collapsed_stack.append(top);
            top->hide();
            if (available_now(top))
                ++moved;
        }
    } else if (w > expand_above_px && available_collapsed() > 0) {
        const int n = available_collapsed() == 2 ? 2 : 1;
        int moved = 0;
        while (moved < n && !collapsed_stack.isEmpty()) {
            QPushButton* top = collapsed_stack.takeLast();
            shown_stack.append(top);
            if (available_now(top)) {
                top->show();
                ++moved;
            }
        }
    }
    blockSignals(blocked);
    update_actions_button();
    if (available_shown() == 0 && w < name_room_below_px)
        displayed_name->setMinimumWidth(
            std::min(displayed_name->sizeHint().width(), width() - actions_btn->width() - 10));
    else
        displayed_name->setMinimumWidth(0);
}

void VPlayerButtons::fit_buttons_centred()
{
    const bool blocked = blockSignals(true);
    const int total = available_shown() + available_collapsed();
    int target = total <= max_centred_all ? total : max_centred_buttons;
    if (m_mode == 1) {
        const int pw = m_playback_controls->sizeHint().width();
        const int sp = buttons->layout() ? buttons->layout()->spacing() : 4;
        const int room = ((width() - pw) / 2 - centred_margin_px) / (sp + button_side);
        target = std::max(std::min(target, min_centred_buttons), std::min(target, room));
        // On a narrow bar (the journal's player) even the least buttons would reach
        // under the controls, whose last button is "Онлайн": the row keeps what fits
        // beside them, and the controls step left of the centre for it.
        if (target < total || buttons_beside_controls(pw, sp, true) < total)
            target = std::min(target, buttons_beside_controls(pw, sp, false));
    }
    while (available_shown() > target && !shown_stack.isEmpty()) {
        QPushButton* top = shown_stack.takeLast();
        collapsed_stack.append(top);
        top->hide();
    }
    while (available_shown() < target && !collapsed_stack.isEmpty()) {
        QPushButton* top = collapsed_stack.takeLast();
        shown_stack.append(top);
        if (available_now(top))
            top->show();
    }
    update_actions_button();
    blockSignals(blocked);
}

int VPlayerButtons::buttons_beside_controls(int controls_width, int spacing, bool all) const
{
    const QMargins margins = main_layout->contentsMargins();
    const int room = width() - margins.left() - margins.right() - controls_width - spacing;
    // n buttons take n * (side + spacing) - spacing; with the actions button after
    // them, n * (side + spacing) + side.
    if (all)
        return std::max(0, (room + spacing) / (button_side + spacing));
    return std::max(0, (room - button_side) / (button_side + spacing));
}

int VPlayerButtons::row_width() const
{
    if (!buttons->isVisibleTo(this))
        return switching_layout->sizeHint().width();
    const int spacing = buttons->layout() ? buttons->layout()->spacing() : 4;
    int shown = 0;
    for (QPushButton* button : buttons->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->isVisibleTo(buttons))
            ++shown;
    }
    return shown == 0 ? 0 : shown * (button_side + spacing) - spacing;
}

void VPlayerButtons::place_playback_controls()
{
    if (m_mode != 1)
        return;
    QSize size = m_playback_controls->sizeHint();
    if (!size.isValid())
        size = m_playback_controls->size();
    // Centred, unless the row at the right would then lie under them.
    const int spacing = buttons->layout() ? buttons->layout()->spacing() : 4;
    const int row_left = width() - main_layout->contentsMargins().right() - row_width();
    const int x = std::max(0, std::min((width() - size.width()) / 2, row_left - spacing - size.width()));
    const int y = scale->mapTo(this, QPoint(0, 0)).y() - root_layout->spacing() - size.height();
    // The name keeps the room left of the controls; where that is under its least
    // readable width (a narrow bar, the controls stepped left), it is hidden rather
    // than squeezed to nothing.
    const int room = x - main_layout->contentsRect().left() - centred_margin_px;
    const int least = displayed_name->least_width();
    name_squeezed = room < least;
    if (name_squeezed) {
        displayed_name->hide();
    } else {
        if (displayed_name->minimumWidth() != least)
            displayed_name->setMinimumWidth(least);
        if (displayed_name->maximumWidth() != room)
            displayed_name->setMaximumWidth(room);
        displayed_name->show();
    }
    m_playback_controls->setGeometry(x, y, size.width(), size.height());
    m_playback_controls->raise();
}

void VPlayerButtons::apply_compact()
{
    if (!set_compact)
        return;
    bool compact = playback_compact;
    if (!compact && m_mode == 1) {
        if (!controls_compact || full_controls_width == 0)
            full_controls_width = m_playback_controls->sizeHint().width();
        const int sp = buttons->layout() ? buttons->layout()->spacing() : 4;
        compact = buttons_beside_controls(full_controls_width, sp, false) < min_centred_buttons;
    }
    if (compact == controls_compact)
        return;
    controls_compact = compact;
    set_compact(compact);
}

void VPlayerButtons::ensure_playback_controls()
{
    if (controls_attached)
        return;
    // Built when the timeline layout is first shown: most bars never show it.
    auto* controls = new VPlaybackControls(this);
    set_playback_controls(controls, [controls](bool compact) { controls->set_compact(compact); });
    scale->set_playback_controls(controls);
}

void VPlayerButtons::apply_mode()
{
    if (m_mode == 1) {
        ensure_playback_controls();
        m_playback_controls->show();
        scale->show();
        buttons->show();
        displayed_name->show();
        centred = true;
        // The margins first: the fit reads them.
        root_layout->setSpacing(6);
        root_layout->setContentsMargins(0, 0, 0, 0);
        main_layout->setContentsMargins(8, 8, 8, 0);
        apply_compact();
        fit_buttons();
    } else {
        m_playback_controls->hide();
        scale->hide();
        centred = false;
        fit_buttons();
        root_layout->setSpacing(0);
        root_layout->setContentsMargins(8, 0, 8, 8);
        main_layout->setContentsMargins(0, 0, 0, 0);
        displayed_name->setMaximumWidth(QWIDGETSIZE_MAX);
        if (name_squeezed) {
            name_squeezed = false;
            displayed_name->show();
        }
    }
    place_playback_controls();
}

void VPlayerButtons::set_mode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply_mode();
}

void VPlayerButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    apply_compact();
    fit_buttons();
    place_playback_controls();
}

void VPlayerButtons::set_playback_controls(QWidget* controls, std::function<void(bool)> compact)
{
    if (!controls || controls == m_playback_controls)
        return;
    const QRect geometry = m_playback_controls->geometry();
    delete m_playback_controls;
    m_playback_controls = controls;
    controls->setParent(this);
    controls->setObjectName(QStringLiteral("playback_controls"));
    controls->setGeometry(geometry);
    controls->setVisible(m_mode == 1);
    controls_attached = true;
    set_compact = std::move(compact);
    if (set_compact) {
        controls_compact = playback_compact;
        full_controls_width = 0;
        set_compact(playback_compact);
        apply_compact();
    }
    if (m_mode == 1)
        fit_buttons();
    place_playback_controls();
}

void VPlayerButtons::set_playback_compact(bool compact)
{
    playback_compact = compact;
    if (set_compact) {
        // The full width is seen again once the controls show it.
        controls_compact = compact;
        full_controls_width = 0;
        set_compact(compact);
        apply_compact();
    }
    if (m_mode == 1)
        fit_buttons();
    place_playback_controls();
}
