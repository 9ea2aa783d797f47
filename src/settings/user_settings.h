// Everything the client remembers for one account: the account and its extra
// servers, saved views and maps, per-camera view options, alarm monitors, display
// profiles, downloads, event notification rules, logging, window layout, SIP and
// talk-back devices, and the common playback options. One element of the "accounts"
// array of the user settings file.
//
// A value type: consumers copy it, change the copy and hand it back. Copies share
// the element objects of the views and maps trees; take deep_copy() before changing
// an element in place, so that no other holder sees the change.
#pragma once

#include "common/alarm_monitor.h"
#include "common/camera/ident.h"
#include "common/element.h"
#include "common/sidenav_tags.h"
#include "common/view_grid_config.h"
#include "settings/account.h"
#include "settings/download.h"
#include "settings/geometry.h"
#include "settings/hw_device.h"
#include "settings/server.h"
#include "settings/sip.h"
#include "settings/structures/event_notification.h"
#include "settings/structures/floating_window.h"
#include "settings/structures/profile.h"
#include "settings/talk.h"

#include <QtCore/QList>
#include <QtCore/QMap>

#include <cstddef>
#include <memory>

namespace settings {

class user_settings : public serializable
{
public:
    // Sizes of the in-memory caches.
    class cache_ : public serializable
    {
    public:
        // Received events.
        class events_ : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            QStringList diff(const serializable& other, const QString& path) const override;

            qint64 count = 300;
            bool enabled = true;
            qint64 lifetime = 0; // minutes; 0: no limit
        };

        // Camera preview images.
        class image_ : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            QStringList diff(const serializable& other, const QString& path) const override;

            bool enabled = true;
            qint64 lifetime = 5; // minutes
        };

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        QStringList diff(const serializable& other, const QString& path) const override;

        events_ events;
        image_ image;
    };

    // Playback and start-up options.
    class common_ : public serializable
    {
    public:
        // What happens to open floating windows at exit.
        class floating_views_ : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            QStringList diff(const serializable& other, const QString& path) const override;

            bool ask_on_exit = true;
            bool save_on_exit = false;
        };

        // "stream_data_timeout" of a new record, and what it reads as when a present
        // section lacks it: the default of the application's camera reconnect time-out.
        static constexpr int stream_data_timeout_fallback = 10;

        // Keys missing or of another type keep their value, except: "hw_render" falls
        // back to "hw_accel", "stream_data_timeout" to 10, "use_system_title_bar" to
        // false, and "hw_devices" is always replaced (anything but an array: none).
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // Every key but "hw_devices", "hw_render" and "use_system_title_bar".
        QStringList diff(const serializable& other, const QString& path) const override;

        bool always_show_camera_name = true;
        bool always_show_player_buttons = false;
        bool autologin = false;
        bool fullscreen = false;
        bool hw_accel = false;
        QList<settings::hw_device> hw_devices;
        bool hw_render = false;
        int na_camera_check_interval = 10; // minutes
        int player = 1;                    // 0 H.264, 1 H.264/H.265, 2 second-generation
        int player_buffer_size = 0;        // seconds
        int ratio = 2;                     // 0 keep, 1 per camera, 2 stretch
        bool show_names_in_fullscreen = false;
        int skip_updates_for_build = 0;
        bool stop_view_cameras_on_focus = false;
        int stream_data_timeout = stream_data_timeout_fallback; // seconds; 0: no inactivity check
        bool stream_info = false;
        int stream_reconnect_interval = 60; // minutes
        int va_type = 1;                    // 0 all cameras, 1 per camera, other: hidden
        QString watermark;
        bool use_system_title_bar = false;
        floating_views_ floating_views;
    };

    // Display profiles of the video wall.
    class displays_ : public serializable
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // "profiles" when the lists differ.
        QStringList diff(const serializable& other, const QString& path) const override;

        QList<structures::profile> profiles;
        // Positions (from 1) of the elements of the last "profiles" read that were
        // damaged: non-objects (left out, with a warning naming them) and profiles
        // with id 0, which means "no profile" (given a fresh id). Not stored; the
        // settings manager keeps the file's original bytes when it is not empty.
        QList<int> damaged_positions;
    };

    // Download options and the persisted downloads.
    class download_ : public serializable
    {
    public:
        download_();

        // An empty "path" reads as the standard download folder; "list" is always
        // replaced (anything but an array: none).
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // Every key but "list".
        QStringList diff(const serializable& other, const QString& path) const override;

        // The last component of file placed in the download folder, with native separators.
        QString file_path(const QString& file) const;
        // The platform's writable download location.
        static QString standard_folder();

        bool disable_dialog = false;
        bool mp4_only = false;
        QString path;
        QList<settings::download> list;
        bool use_suffix = true;
        bool use_tmp = false;
    };

    // Event notifications.
    class events_ : public serializable
    {
    public:
        class notifications_ : public serializable
        {
        public:
            // A present "filter" replaces the rules (anything but an array: none).
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            // "display_time", "sound"; the rules are not reported.
            QStringList diff(const serializable& other, const QString& path) const override;

            // The first rule for the event's camera and subject decides (its enabled flag
            // and its own flag); without one an event goes to the journal only.
            // A null event goes nowhere. Event is any event class with `camera` and
            // `subject_id` (db::events::event_ptr): the records know no event types.
            template <typename Event>
            bool journal_enabled(const std::shared_ptr<Event>& event) const
            {
                return event && journal_enabled(event->camera, event->subject_id);
            }
            template <typename Event>
            bool popup_enabled(const std::shared_ptr<Event>& event) const
            {
                return event && popup_enabled(event->camera, event->subject_id);
            }
            template <typename Event>
            bool sound_enabled(const std::shared_ptr<Event>& event) const
            {
                return event && sound_enabled(event->camera, event->subject_id);
            }
            bool journal_enabled(std::nullptr_t) const { return false; }
            bool popup_enabled(std::nullptr_t) const { return false; }
            bool sound_enabled(std::nullptr_t) const { return false; }
            bool journal_enabled(const common::camera::ident& camera, int subject_id) const;
            bool popup_enabled(const common::camera::ident& camera, int subject_id) const;
            bool sound_enabled(const common::camera::ident& camera, int subject_id) const;

            int display_time = 30; // seconds a popup stays
            QList<structures::event_notification> filter;
            QString sound; // empty: the built-in alarm sound

        private:
            const structures::event_notification* rule_for(const common::camera::ident& camera, int subject_id) const;
        };

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        QStringList diff(const serializable& other, const QString& path) const override;

        notifications_ notifications;
    };

    // Journal and log files, and the desktop recorder.
    class logging_ : public serializable
    {
    public:
        // Treatment of old log files.
        class rotation_ : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            QStringList diff(const serializable& other, const QString& path) const override;

            bool compress = true;
            bool delete_ = true; // key "delete"
            int delete_after = 5; // days
        };

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        QStringList diff(const serializable& other, const QString& path) const override;

        rotation_ rotation;
        QString directory; // empty: the default location
        bool enable = false;
        bool screen_record_enable = false;
        int screen_record_camera_id = 0;
        int screen_record_fps = 15;
        int max_records = 5000;
    };

    // The camera screens window.
    class screens_ : public serializable
    {
    public:
        // {"grid": {"width", "height"}, "sort_mode"}.
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // "grid" once per changed dimension, then "sort_mode".
        QStringList diff(const serializable& other, const QString& path) const override;

        qint64 width = 2;
        qint64 height = 2;
        int sort_mode = 0;
    };

    // Window layout.
    class ui_ : public serializable
    {
    public:
        // Main window and dialog geometry (key "geometry").
        class geom_ : public serializable
        {
        public:
            geom_();

            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            // The main window's entries under "main_window/", then "dialogs".
            QStringList diff(const serializable& other, const QString& path) const override;

            // The stored geometry of a dialog; an empty one when none is stored.
            settings::geometry dialog_geometry(const QString& name) const;
            void set_dialog_geometry(const QString& name, const settings::geometry& value);

            // 1280 × 720 centred on the first screen (its origin not added).
            static QRect default_main_rect();

            settings::geometry main_window;
            QMap<QString, settings::geometry> dialogs;
        };

        // The side navigation panel.
        class sidenav_ : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QString key() const override;
            QStringList diff(const serializable& other, const QString& path) const override;

            bool collapsed = false;
            qint64 width = 260;
        };

        // "floating" is always replaced (elements that are not objects are dropped).
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // Changed windows under "floating/<index>/"; a changed count as one entry
        // followed by the dumps of both lists.
        QStringList diff(const serializable& other, const QString& path) const override;

        // Four lines per window: "<header>/<index>: fullscreen: …", "ident: …",
        // "maximized: …", "rect: …".
        static QStringList floating_dump(const QString& header, const QList<structures::floating_window>& list);

        geom_ geometry;
        QList<structures::floating_window> floating;
        sidenav_ sidenav;
    };

    // The user's saved maps.
    class maps_ : public serializable
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;

        // Replaces the list: "type" 1 a directory, 2 a view, anything else skipped.
        void load_list(const QJsonArray& array);

        QList<common::element_ptr> list;
    };

    // The private and common views trees, the selected view, grid templates.
    class views_ : public serializable
    {
    public:
        // A grid layout saved for new views.
        class view_template : public serializable
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;

            QString name;
            common::view_grid_config grid;
        };

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QString key() const override;
        // "selected" when the tags differ.
        QStringList diff(const serializable& other, const QString& path) const override;

        // Replaces pub (which 1) or priv (any other non-zero value) with the converted
        // navigation records; 0 does nothing. Throws std::invalid_argument for a record
        // that is neither a views folder nor a view; the list then holds those before it.
        void set_list(int which, const sidenav_tags::record_list& records);

        // Replaces target: "type" "view" or 2 a view, "group" or 1 a directory, anything
        // else skipped; an element without "type" is skipped with an error record.
        static void load_views(const QJsonArray& array, QList<common::element_ptr>& target);
        // A views folder (with its children) or a view of a navigation record.
        static common::element_ptr element_from_record(const sidenav_tags::record& record);

        QList<common::element_ptr> priv;
        QList<common::element_ptr> pub;
        sidenav_tags::tag_compound selected;
        QList<view_template> templates;
        // The lists (with the maps) hold changes that the main server has not
        // confirmed: the next start keeps them and sends them again. Written as
        // "server_unconfirmed": true only while set.
        bool server_unconfirmed = false;
    };

    void read(const QJsonObject& object) override;
    // All seventeen keys.
    QJsonObject write() const override;
    // The sections account, cache, common, displays, download, events, logging,
    // screens, sip and ui; the other members are not reported.
    QStringList diff(const serializable& other, const QString& path) const override;

    // Position of the first alarm monitor with that id; -1 when none.
    int alarm_monitor_index(int id) const;

    // A copy that owns its own views and maps elements.
    user_settings deep_copy() const;
    // The cells of all the views of the views trees and the maps.
    quint64 view_cells() const;
    // The cells of the views in the elements, folders with their children.
    static quint64 view_cells(const QList<common::element_ptr>& list);
    // Copies of the elements, folders with their children.
    static QList<common::element_ptr> copy_elements(const QList<common::element_ptr>& list);

    settings::account account;
    QList<common::alarm_monitor> alarm_monitors;
    cache_ cache;
    QList<common::camera::ident> cameras; // each with its view options
    common_ common;
    displays_ displays;
    download_ download;
    events_ events;
    logging_ logging;
    maps_ maps;
    QString name; // display name of the account's main server
    screens_ screens;
    ui_ ui;
    QList<settings::server> servers;
    settings::sip_ sip;
    settings::talk_ talk;
    views_ views;
};

// A folder (with its children) or a view of a navigation record whose node type is one
// of the folder types or one of the view types; throws std::invalid_argument "Invalid
// element type for <tag>" for any other, also among the children.
common::element_ptr record_element(const sidenav_tags::record& record,
                                   const QList<sidenav_tags::node_tag>& folder_types,
                                   const QList<sidenav_tags::node_tag>& view_types);

} // namespace settings
