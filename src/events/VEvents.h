// The events journal: the table of server events with its filters (interval, cameras,
// event types), paging towards older events, live events as highlighted rows, the
// bookmark menu, the CSV export and a grid that plays a chosen event's camera.
#pragma once

#include "common/camera/ident.h"
#include "core/mixins/logging/writer.h"
#include "db/events/event.h"
#include "db/events/event_filter.h"
#include "db/events/ident.h"
#include "events/events_model.h"
#include "events/unread_queue.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QModelIndex>
#include <QtCore/QPair>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <functional>
#include <limits>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class VDateEdit;
class VEventsControlDelegate;
class VEventsFilterCheckboxes;
class VEventsIconDelegate;
class VEventsView;
class VFittingScrollArea;
class VGrid;
class VTimeEdit;

namespace common {
class timeout;
}

namespace delegates {
class table_background;
}

namespace models {
class events_proxy;
}

namespace utils {
class clock;
}

// GUI thread only. Requests go to the event manager, which answers per server.
class VEvents : public QWidget, public mixins::logging::writer
{
    Q_OBJECT

public:
    struct camera_record {
        common::camera::ident camera;
        QString name;
        QString server;
    };
    struct server_host {
        QString server;
        QString host; // the address without scheme
    };

    static constexpr int page_size = 50;
    static constexpr uint page_timeout_ms = 5000;
    // Rows within this many scroll steps of the end ask for the next page.
    static constexpr int page_margin = 6;
    static constexpr int open_lead_s = 3;
    // Live rows waiting for the next pass of the event loop; more are not shown
    // (and reported), the server's pages still have them.
    static constexpr int max_live_batch = 50000;
    // A shown journal keeps at most this many live rows, the newest (trimmed when a
    // tenth more came); the rows of the pages the user asked for all stay, and the
    // pages go on below the oldest of them.
    static constexpr int max_live_rows = 1000;
    // Live events whose rows come more than this many seconds after their bytes
    // reached the program (the journal's own backlog: never an event's stamp against
    // our clock, which a server's or camera's clock decides) make it say that it is
    // behind and offer "Применить фильтр".
    static constexpr int behind_after_s = 5;
    // The preview grid beside the table is at most this wide and at least
    // `least_preview_width`; it yields width to the table until the table is
    // `readable_table_width` wide, never narrowing the filters above it.
    static constexpr int preview_width = 700;
    static constexpr int least_preview_width = 320;
    static constexpr int readable_table_width = 720;

    // clock: the paging time-out and "today" (nullptr: the system clock).
    // style_target: the name under which the journal is registered with the style
    // sheets (the global and the journal's own) before its widgets are made, so that
    // they are styled once, not again under a sheet set on the built page; empty:
    // not registered. filters_now: false leaves fill_filters to the caller (the main
    // window, a pass of its build later: 20 000 cameras take tens of milliseconds).
    explicit VEvents(QWidget* parent = nullptr, utils::clock* clock = nullptr,
                     const QString& style_target = QString(), bool filters_now = true);
    ~VEvents() override;

    // Fills the camera and event-type filters from the servers and the event
    // manager, every entry checked.
    void fill_filters();
    // Shows the filter in the controls and asks for it; null dates mean the default
    // interval, no subjects every type, a count of 0 one page.
    void apply_filter(db::events::event_filter filter);
    // Takes over the live events queued while hidden: every camera checked, a fresh
    // request, the queued events as highlighted rows; nothing without queued events.
    void reset_filter();
    // Adds the event when not shown, selects its row and plays it in the grid: the
    // given one (a popup keeps its event), else the manager's cached one; "Событие не
    // найдено" without either.
    void open_event(const db::events::ident& id, db::events::event_ptr known = {});
    // The bookmark menu of a row ("Редактировать", "Удалить"); nothing when empty.
    void display_menu(const db::events::ident& id, const QPoint& global_pos);
    // 1 deletes the bookmark, 2 edits its comment; anything else nothing.
    void handle_menu_for(uint action, const db::events::ident& id);

    void request_events(bool clear);
    void reload_filters(bool keep_checks);
    void set_controls_disabled(bool disabled);
    void add_event_record(const db::events::event_ptr& event);
    // From 00:00:00 five days before today to today 23:59:59, local time.
    QPair<QDateTime, QDateTime> default_interval() const;

    // For the main window and the tests.
    db::events::event_filter current_filter() const { return filter; }
    int unread_count() const { return int(std::min<qint64>(unread_events.count(), std::numeric_limits<int>::max())); }
    const ::events::unread_queue& unread_queue() const { return unread_events; }
    bool is_loading() const { return loading; }
    // The live events come late (behind_after_s): the notice above the table shows.
    bool is_behind() const { return behind; }
    // The user looks back: scrolled away from the top, a row selected, pages
    // fetched, or live events already held. Live events then neither take rows
    // away nor move them: they are counted on "Новых событий: N", whose click
    // returns to the newest.
    bool is_looking_back() const;
    qint64 held_live_count() const { return held_live; }
    models::events* events_model() const { return model; }
    models::events_proxy* events_proxy() const { return proxy; }
    VEventsView* table() const { return view; }
    VGrid* events_grid() const { return grid; }
    QVariantList checked_cameras() const { return selected_cameras; }
    QVariantList checked_subjects() const { return selected_subjects; }

signals:
    void need_events(db::events::event_filter filter);
    void unread_event(size_t total);
    // Live events that reached the journal and were not shown (the table could not
    // keep up); paging from the server brings them.
    void live_events_not_shown(qint64 count);
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);

public slots:
    void onEventsReadyFilter(db::events::event_filter filter, QString server_ident, QJsonArray events);
    // A server's request failed: a warning naming its host when the filter is still
    // the current one; the rows shown stay. It ends the server's wait as a reply does.
    void onEventsFailedFilter(db::events::event_filter filter, QString server_ident);
    void sse_event(QString server, db::events::event_ptr event);
    void p_vertical_scroll(int value);
    void p_events_event_subjects_updated();
    void on_apply_btn_clicked();
    void on_export_btn_clicked();
    void on_events_clicked(const QModelIndex& index);
    void on_camera_filter_changed(QVariantList selected);
    void on_events_filter_changed(QVariantList selected);
    void on_interval_from_date_dateChanged(const QDate& date);
    void on_interval_from_time_timeChanged(const QTime& time);
    void on_interval_to_date_dateChanged(const QDate& date);
    void on_interval_to_time_timeChanged(const QTime& time);

protected:
    // Keeps the bar over the table's top in place as the table resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width of the filters and preview column for the journal's width.
    void fit_right_column();
    void build_widgets();
    void connect_manager();
    void on_timed_out();
    void end_pass();
    // The first page of the stored filter is asked of its servers: the table shows
    // the spinner until each has answered or failed (a paging pass shows it too).
    void await_first_page();
    void show_loading();
    // The host of a camera's row: that of its server, through the camera table when
    // it knows the camera, else that of the given server.
    QString host_of(const common::camera::ident& camera) const;
    QString camera_name_of(const common::camera::ident& camera) const;
    // The reply answers the stored filter for that server (a page differs only in
    // its upper bound).
    bool answers_current_filter(const db::events::event_filter& reply, const QString& server) const;
    // The highlighted row of a live event, its columns filled as a reply's.
    models::events::record live_row(const db::events::event_ptr& event) const;
    // The type text and description of a row: the event's own type text when it has
    // one, else the subject's, else a fallback of the subject, comment or name.
    QPair<QString, QString> row_texts(int subject, const QString& comment, const QString& name,
                                      const QString& own_type) const;
    // A live event shown while visible: it goes into the batch of this pass, whose
    // newest events become rows at its end.
    // reached: when the event reached the program, in steady ms of the journal's clock.
    void queue_live_row(const db::events::event_ptr& event, qint64 reached);
    void flush_live_rows();
    // The table back to max_live_rows, the pages going on below what stays.
    void trim_rows();
    // How long the batch's earliest event (reached, steady ms of the clock) waited
    // for its row: the notice shows or hides.
    void track_reception(qint64 reached);
    // Behind or not, `late` seconds: the notice and its journal line.
    void set_behind(bool now_behind, qint64 late, const QString& line);
    // While behind: once no live event has come for behind_after_s, the backlog has
    // been taken and the journal holds what came.
    void check_quiet();
    // The bar over the table's top (the lateness notice, the held events' button):
    // shown while either is, laid over the rows so that it never moves them.
    void place_live_bar();
    // The held count on its button.
    void show_held();
    // The newest page again, the table from its top, nothing held or selected.
    void return_to_newest();
    void play_in_grid(const common::camera::ident& camera, const QDateTime& moment, const QString& title);
    void forget_page_floors();
    QMessageBox::StandardButton run_box(QMessageBox::Icon icon, const QString& title, const QString& text);

    utils::clock* clock;

    models::events* model;
    models::events_proxy* proxy;
    VEventsControlDelegate* control_delegate = nullptr;
    VEventsIconDelegate* icon_delegate = nullptr;
    delegates::table_background* default_delegate = nullptr;

    QVariantList selected_subjects;
    QVariantList selected_cameras;
    QMap<common::camera::ident, camera_record> camera_records;
    QMap<int, QString> subject_names;
    QMap<QString, server_host> server_hosts;
    // Live events that came while hidden, bounded by count and bytes.
    ::events::unread_queue unread_events;
    db::events::event_filter filter;
    int last_scroll_value = 0;
    QList<QString> awaited_servers;
    common::timeout* timeout;
    bool loading = false;
    // Per server, the smallest event number its replies brought since the table was
    // last cleared: the next page asks below it.
    QMap<QString, quint64> page_floors;
    QStringList first_page_awaited;
    QList<db::events::event_ptr> live_batch;
    bool live_flush_queued = false;
    qint64 live_not_shown = 0; // dropped from full batches since the last report
    // When the earliest event of live_batch reached the program (steady ms of the
    // clock); -1 while the batch is empty.
    qint64 batch_reached_ms = -1;
    bool behind = false;
    qint64 behind_s = 0;
    qint64 last_live_ms = 0; // steady time of the last live rows
    bool quiet_check_queued = false;
    QLabel* behind_notice = nullptr;
    QWidget* live_bar = nullptr;
    QPushButton* new_events_btn = nullptr;
    // A page below the first has been asked for since the last fresh request.
    bool pages_fetched = false;
    // Live events not made into rows while the user looked back.
    qint64 held_live = 0;

    QToolButton* export_btn = nullptr;
    QPushButton* apply_btn = nullptr;
    VEventsView* view = nullptr;
    VDateEdit* interval_from_date = nullptr;
    VTimeEdit* interval_from_time = nullptr;
    VDateEdit* interval_to_date = nullptr;
    VTimeEdit* interval_to_time = nullptr;
    VEventsFilterCheckboxes* camera_filter = nullptr;
    VEventsFilterCheckboxes* events_filter = nullptr;
    VGrid* grid = nullptr;
    VFittingScrollArea* right_scroll = nullptr;
    QGridLayout* filter_grid = nullptr;
    QBoxLayout* interval_row = nullptr;
    QHBoxLayout* left_interval = nullptr;
    QHBoxLayout* right_interval = nullptr;
    // Whether the preview grid shows something: its empty cell, made at the first
    // show (a cell with its timeline is costly, and a journal never opened needs none),
    // or an event's camera.
    bool preview_made = false;
    // The control that had the focus when a pass disabled it; the journal holds the
    // focus meanwhile and gives it back when the pass ends.
    QPointer<QWidget> focus_before_pass;
};
