// The always-on-top strip of popups in the bottom-right corner of the screen the
// main window stands on: one popup per server event the user's notification rules
// mark for a popup, one per download of the download manager, and a button under
// them that closes all of them.
#pragma once

#include "db/events/event.h"
#include "db/events/ident.h"
#include "settings/notify.h"
#include "settings/reader.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QRect>
#include <QtCore/QUuid>
#include <QtCore/QVector>
#include <QtWidgets/QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;
class VPopupDownload;
class VPopupElement;

namespace downloads {
class manager;
}

namespace utils {
class clock;
}

class VPopupPanel : public QWidget, public settings::reader
{
    Q_OBJECT

public:
    static constexpr int panel_width = 210;
    // Distance of the panel's right and bottom edges from those of the screen's area.
    static constexpr int screen_margin = 4;

    // downloads: whose popups it shows (nullptr: the program's manager); clock: the
    // popups' display times (nullptr: the system clock). No parent: a window of its own.
    explicit VPopupPanel(QWidget* parent = nullptr, utils::clock* clock = nullptr,
                         downloads::manager* downloads = nullptr);
    ~VPopupPanel() override;

    // Event popups are made only while active.
    void set_active(bool on) { active = on; }
    bool is_active() const { return active; }
    // Takes the available area of the screen at the global point and places the
    // panel there; a point on no screen changes nothing.
    void update_screen(QPoint point);
    // Global rectangles of controls the strip must leave free (the main window's top
    // panel, the players' buttons, which lie in the screen's lower right corner
    // too), asked at every placement: the strip stands in the corner when it covers
    // none of them, else at the clear place nearest the corner; with no clear
    // place the oldest event popups give way.
    using clear_areas = std::function<QVector<QRect>()>;
    void set_keep_clear(clear_areas areas);
    // Places the strip again from the areas it keeps free, as on a show: for a
    // control that showed or moved after the strip was placed.
    void place_again();

    // The shown event popups, oldest first; events that arrived since the last turn
    // of the event loop get their popups first.
    QList<VPopupElement*> shown_events();
    QList<VPopupDownload*> shown_downloads() const { return download_popups; }
    VPopupDownload* download_popup(const QUuid& id) const { return download_popup_by_id.value(id); }
    QRect area() const { return screen_area; }

public slots:
    void sse_event(QString server, db::events::event_ptr event);
    void settings_updated(settings::notify event) override;
    // Closes every popup and hides the panel.
    void on_close_btn_clicked();

signals:
    // A press on an event's popup: the event as the popup holds it (the manager's
    // cache may have let it go long before the popup closes).
    void event_clicked(db::events::ident id, db::events::event_ptr event);
    void open_download(QUuid id);
    void open_download_folder(QUuid id);
    void open_download_manger(QUuid id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // An admitted event waiting for the next turn of the event loop, with the
    // display time of its arrival.
    struct arrival {
        db::events::event_ptr event;
        int seconds = 0;
        int height = 0;
    };

    // Builds the popups of the waiting arrivals in one pass: the oldest event
    // popups that would not fit beside them go first, arrivals that would not fit
    // are never built, and the strip is laid out once. Unless told to wait, it
    // builds nothing while an arrival's picture is still being decoded: it runs
    // again when the decode is done.
    void build_arrivals(bool wait_for_pictures);
    void schedule_build();
    // The height the event popups may take beside the download popups and the
    // close button; -1 while no screen area is known (no bound).
    int room_for_events() const;
    // Lays the strip out at once and places it from that size.
    void place_from_final_size();
    void reposition();
    void show_download(const QUuid& id);
    void remove_event_popup(VPopupElement* popup);
    // Takes the popup out of the strip, leaving the panel shown; false when it is not there.
    bool take_event_popup(VPopupElement* popup);
    void remove_download_popup(VPopupDownload* popup);
    // Drops the oldest event popups while the strip has no place inside the area
    // clear of the rectangles it keeps free.
    void fit_to_area();
    QVector<QRect> clear_of() const;
    void hide_when_empty();

    utils::clock* clock;
    downloads::manager* downloads;
    QMap<QUuid, VPopupDownload*> download_popup_by_id;
    bool active = false;
    int display_time;
    QList<VPopupElement*> event_popups;
    QList<arrival> arrivals;
    int arrivals_height = 0; // of arrivals, each with the spacing below it
    bool build_scheduled = false;
    QList<VPopupDownload*> download_popups;
    QWidget* display_area;
    QVBoxLayout* popup_layout;
    QToolButton* close_btn;
    QRect screen_area;
    clear_areas keep_clear;
};
