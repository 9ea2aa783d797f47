// One event popup of the popup strip: time, picture, subject, description and the
// camera's name; it closes itself after its display time.
#pragma once

#include "db/events/event.h"
#include "db/events/ident.h"

#include <QtWidgets/QWidget>

class QLabel;
class QToolButton;
class VElidedLabel;

namespace utils {
class clock;
}

class VPopupElement : public QWidget
{
    Q_OBJECT

public:
    static constexpr int popup_width = 210;

    // clock: the display time (nullptr: the system clock).
    explicit VPopupElement(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // The height of a popup of the event: the title, the picture scaled to the
    // popup's width, and the subject, description (when there is one) and camera rows.
    static int expected_height(const db::events::event& event);

    // Fills the popup from the event, shows it and closes it `seconds` later (0: as
    // soon as the event loop runs).
    void set_event(db::events::event_ptr event, int seconds);
    db::events::event_ptr shown_event() const { return event; }

signals:
    void clicked(VPopupElement* const element, db::events::ident id);
    void displayed(VPopupElement* const element);
    void removed(VPopupElement* const element);

public slots:
    void on_close_btn_clicked();

protected:
    // Presses on the popup and its five labels (not the close button) report the
    // event and are consumed; the popup stays open.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    utils::clock* clock;
    db::events::event_ptr event;
    // Raised by every new display time, so an older single shot closes nothing.
    quint64 hide_generation = 0;
    QLabel* timestamp;
    QToolButton* close_btn;
    QLabel* image;
    VElidedLabel* subject;
    VElidedLabel* extra;
    VElidedLabel* camera;
};
