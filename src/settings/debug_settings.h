// Engineering and diagnostic settings of one installation, kept in the optional
// "velunar.debug.json": journal output, usage metrics, server views, extended debug
// display, debug shortcuts, the engineering menu's quick buttons, the applications
// that open a camera's stream, and the state of three engineering windows.
//
// Every record carries its own read-only flag; while any flag is set the file is not
// written unless the writing is forced. The sections are read and written by their
// parents under the member names below; none of them has a key of its own or reports
// differences (the notifier compares only extended_debug).
#pragma once

#include "core/mixins/debug_settings.h"
#include "settings/geometry.h"
#include "serialization/serializable.h"
#include "settings/structures/stream_url_app.h"

#include <QtCore/QStringList>

namespace settings {

class debug_settings : public serializable, public mixins::debug_settings
{
public:
    class cameras_ : public serializable, public mixins::debug_settings
    {
    public:
        cameras_();

        // The list is emptied first and refilled only from an array.
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;

        // A player's data fault marks the camera cell's picture as faulted.
        bool mark_faulted = false;
        // Outside programs offered in a camera cell's menu, in list order.
        QList<structures::stream_url_app> stream_url_apps;
    };

    class engineering_menu_ : public serializable, public mixins::debug_settings
    {
    public:
        // The list is emptied first and refilled only from an array.
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;

        // Action names shown as buttons in the menu's title; "---" is a fixed space.
        QStringList quick_buttons;
    };

    class logging_ : public serializable, public mixins::debug_settings
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;

        bool enabled = true;
        bool enable_stdout = false;
        // When set, the log files go to this folder whatever the user settings say.
        QString force_path;
        // Longest record text printed to standard output; 0: no limit. Stored as
        // its low 32 bits and read back sign-extended.
        qint64 limit_stdout_length = 0;
    };

    class metrics_ : public serializable, public mixins::debug_settings
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;

        bool enabled = true;
    };

    class views_ : public serializable, public mixins::debug_settings
    {
    public:
        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;

        // Views and maps are loaded from and stored on the main server.
        bool enable_server_views = true;
    };

    class windows_ : public serializable, public mixins::debug_settings
    {
    public:
        // The application-parameters window.
        class app_params_ : public serializable, public mixins::debug_settings
        {
        public:
            app_params_();

            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QList<record> params() const override;

            settings::geometry geometry;
            bool linear = false;
            // 0: no periodic refresh.
            int update_interval_ms = 2000;
        };

        // The event-stream inspector window.
        class events_ : public serializable, public mixins::debug_settings
        {
        public:
            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QList<record> params() const override;

            bool enabled = false;
            // Row-type filter index; the window applies 0 to 3 only.
            int filter = 0;
            // Row height in pixels; the window applies 32 to 160 only.
            int height = 96;
            bool scroll = false;
            bool sound = false;
            bool useful_only = true;
        };

        // The journal window.
        class logging_ : public serializable, public mixins::debug_settings
        {
        public:
            logging_();

            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            QList<record> params() const override;

            bool autoscroll = true;
            bool cancel_import_on_close = true;
            bool console = false;
            settings::geometry geometry;
            bool reload_on_clear = false;
            bool wordwrap = false;
        };

        windows_();

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        QList<record> params() const override;
        // Covers the three windows' flags too.
        void clear_read_only() override;
        bool read_only(bool own_only) const override;

        app_params_ app_params;
        events_ events;
        logging_ logging;
    };

    debug_settings();

    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QList<record> params() const override;
    // Cover all ten flags of the tree.
    void clear_read_only() override;
    bool read_only(bool own_only) const override;

    cameras_ cameras;
    engineering_menu_ engineering_menu;
    logging_ logging;
    metrics_ metrics;
    views_ views;
    windows_ windows;
    // The main window's shortcut Alt+L opens the journal window.
    bool debug_shortcuts = false;
    // The navigation tree shows engineering details of its items.
    bool extended_debug = false;
};

} // namespace settings
