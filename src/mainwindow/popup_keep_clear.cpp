#include "mainwindow/popup_keep_clear.h"

#include "archive/VTimeline.h"
#include "events/VPopupPanel.h"
#include "grid/VPlayerButtons.h"
#include "mainwindow/VTopPanel.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

popup_keep_clear::popup_keep_clear(VPopupPanel* panel_, QWidget* window_, VTopPanel* top_panel_)
    : QObject(window_)
    , panel(panel_)
    , window(window_)
    , top_panel(top_panel_)
{
    qApp->installEventFilter(this);
}

popup_keep_clear::~popup_keep_clear()
{
    qApp->removeEventFilter(this);
}

QVector<QRect> popup_keep_clear::areas() const
{
    // A player's download, snapshot, calendar and full-screen buttons lie in the
    // lower right corner of its cell, the grid bar's calendar, full-screen and
    // journal buttons in the window's, where the popups come up.
    QVector<QRect> areas;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == panel || !top->isVisible())
            continue;
        for (VPlayerButtons* bar : top->findChildren<VPlayerButtons*>()) {
            if (!bar->isVisible())
                continue;
            QRect buttons;
            for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
                if (button->isVisible())
                    buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            }
            if (buttons.isValid())
                areas << buttons;
        }
        // The grids' timeline bars: playback buttons at the left, the calendar,
        // full-screen and journal buttons at the right, each kept free.
        for (VTimeline* bar : top->findChildren<VTimeline*>()) {
            if (!bar->isVisible())
                continue;
            for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
                if (button->isVisible())
                    areas << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            }
        }
    }
    // The top panel, or its two halves where the window's own title bar holds them
    // (the panel itself hidden then): the whole row across the window, its search,
    // settings and exit buttons at the right above the strip's corner. The strip
    // never stands in the gap between the halves either.
    if (window->isVisible()) {
        const int left = window->mapToGlobal(QPoint(0, 0)).x();
        for (QWidget* part : {static_cast<QWidget*>(top_panel), top_panel->leftWidget(), top_panel->rightWidget()}) {
            if (part && part->isVisible())
                areas << QRect(left, part->mapToGlobal(QPoint(0, 0)).y(), window->width(), part->height());
        }
    }
    return areas;
}

bool popup_keep_clear::is_bar_button(const QObject* object)
{
    if (!qobject_cast<const QAbstractButton*>(object))
        return false;
    for (const QObject* up = object->parent(); up; up = up->parent()) {
        if (qobject_cast<const VPlayerButtons*>(up) || qobject_cast<const VTimeline*>(up))
            return true;
        if (up->isWidgetType() && static_cast<const QWidget*>(up)->isWindow())
            return false;
    }
    return false;
}

bool popup_keep_clear::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move)
        return false;
    if (placing_scheduled || !panel || !panel->isVisible() || !is_bar_button(watched))
        return false;
    // Once for every change of the same turn of the event loop: a bar shows or
    // folds many buttons at once.
    placing_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        placing_scheduled = false;
        if (panel && panel->isVisible())
            panel->place_again();
    });
    return false;
}
