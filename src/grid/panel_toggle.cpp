#include "grid/panel_toggle.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace panel_toggle {

void embed(QWidget* panel, QWidget* popup, QBoxLayout* popup_layout, bool embedded)
{
    panel->setVisible(!embedded);
    if (embedded) {
        popup_layout->removeWidget(panel);
    } else if (popup_layout->indexOf(panel) < 0) {
        panel->setParent(popup);
        popup_layout->addWidget(panel);
        panel->show();
    }
}

void follow_button(QPushButton* button, QWidget* panel, QWidget* popup, QWidget* container, const placer_fn& placer,
                   int popup_gap)
{
    const bool checked = button->isChecked();
    if (container) {
        if (checked) {
            if (placer)
                placer(panel, true, true);
            panel->show();
        } else {
            button->setChecked(false);
            if (placer)
                placer(panel, false, true);
            panel->hide();
        }
        if (placer)
            placer(panel, checked, false);
        return;
    }
    if (checked) {
        const QPoint corner = button->mapToGlobal(QPoint(0, 0));
        popup->adjustSize();
        popup->move(corner.x() - (popup->width() - button->width()) / 2, corner.y() - popup->height() - popup_gap);
        popup->show();
    } else {
        popup->hide();
    }
}

void close(QPushButton* button, QWidget* panel, QWidget* popup, QWidget* container, const placer_fn& placer)
{
    if (container) {
        button->setChecked(false);
        if (placer)
            placer(panel, false, true);
        panel->hide();
        if (placer)
            placer(panel, false, false);
        return;
    }
    popup->hide();
}

} // namespace panel_toggle
