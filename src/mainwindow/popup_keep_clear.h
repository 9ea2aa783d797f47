// The controls the popup strip leaves free (the main window's top panel, the shown
// buttons of the player bars and of the grids' timeline bars of every window), and
// a watch that places the strip again when such a button shows, hides or moves
// after the strip was placed: a bar shown on a chosen cell under the strip.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QVector>

class QEvent;
class QWidget;
class VPopupPanel;
class VTopPanel;

class popup_keep_clear : public QObject
{
    Q_OBJECT

public:
    // Watches the application's widgets from now until destroyed; window and
    // top_panel: the main window and its top panel.
    popup_keep_clear(VPopupPanel* panel, QWidget* window, VTopPanel* top_panel);
    ~popup_keep_clear() override;

    // The global rectangles the strip must leave free: one around the shown buttons
    // of each shown player bar, one per shown button of each timeline bar, the top
    // panel while the window shows.
    QVector<QRect> areas() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A button of a player bar or of a timeline bar.
    static bool is_bar_button(const QObject* object);

    QPointer<VPopupPanel> panel;
    QWidget* window;
    VTopPanel* top_panel;
    bool placing_scheduled = false;
};
