// Settings of one installation, the same for every user of the computer: branding,
// optional features, stream and event-stream options, the update check. Kept in
// "velunar.app.json" beside the executable; nothing edits them while the client runs.
//
// The sections are read and written by their parents under the member names below;
// none of these records has a key of its own or reports differences.
#pragma once

#include "serialization/serializable.h"

namespace settings {

class app_settings : public serializable
{
public:
    class branding_ : public serializable
    {
    public:
        class about_ : public serializable
        {
        public:
            QString additional_info;
            bool app_version = true;
            bool report = true;
            bool user_manual = true;
            // Scheme, host and port of the user manual's address ("https://docs.example",
            // a bare host means https); empty: those of the update service.
            QString manual_host;

            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            bool operator==(const about_& other) const;
            bool operator!=(const about_& other) const { return !(*this == other); }
        };

        about_ about;
        QString custom_rules_file;

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        bool operator==(const branding_& other) const;
        bool operator!=(const branding_& other) const { return !(*this == other); }
    };

    class features_ : public serializable
    {
    public:
        bool maps = true;
        bool videowall = true;

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        bool operator==(const features_& other) const;
        bool operator!=(const features_& other) const { return !(*this == other); }
    };

    class settings_ : public serializable
    {
    public:
        class sse_ : public serializable
        {
        public:
            class tcp_keep_alive_ : public serializable
            {
            public:
                bool enabled = true;
                qint64 start_after_s = 5;
                qint64 check_interval_s = 10;
                qint64 max_failed = 2;

                void read(const QJsonObject& object) override;
                QJsonObject write() const override;
                bool operator==(const tcp_keep_alive_& other) const;
                bool operator!=(const tcp_keep_alive_& other) const { return !(*this == other); }
            };

            // The event-stream connections accept untrusted TLS certificates.
            bool ignore_ssl_errors = false;
            tcp_keep_alive_ tcp_keep_alive;

            void read(const QJsonObject& object) override;
            QJsonObject write() const override;
            bool operator==(const sse_& other) const;
            bool operator!=(const sse_& other) const { return !(*this == other); }
        };

        // Stream addresses are asked for in the format "RTSP" (true) or "H264".
        bool rtsp_streams = false;
        sse_ sse;
        // API requests, media downloads and the outside intercom service accept
        // untrusted TLS certificates.
        bool ignore_ssl_errors = false;
        // The outside intercom service's HTTPS API ("https://host[:port]"); empty:
        // not used.
        QString intercom_service_url;
        // Scrambles saved passwords, taken as Latin-1 bytes; never empty.
        QString password_key;
        // The screen recorder sends the login also to upload servers over plain http.
        bool screen_record_plain_credentials = false;

        settings_();

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        bool operator==(const settings_& other) const;
        bool operator!=(const settings_& other) const { return !(*this == other); }
    };

    class updates_ : public serializable
    {
    public:
        bool enabled = true;
        qint64 recheck_interval_hours = 6;
        qint64 timeout_ms = 5000;
        QString url;

        updates_();

        void read(const QJsonObject& object) override;
        QJsonObject write() const override;
        bool operator==(const updates_& other) const;
        bool operator!=(const updates_& other) const { return !(*this == other); }
    };

    // The format version written into the file.
    static constexpr int file_version = 3;

    QString app_logo;
    QString app_name;
    QString app_server;
    int camera_inactivity_reconnect_timeout = 10;
    // Every N-th decoded frame is shown; never below 1.
    int frame_index_freq = 1;
    bool login_close_hidden = false;
    bool local_registrator = false;
    bool login_server_hidden = false;
    bool login_password_reset_hidden = false;
    bool monitoring_hidden = false;
    // Seconds after which opening a stream input is abandoned.
    int open_input_timeout = 25;
    bool use_system_title_bar = false;
    branding_ branding;
    features_ features;
    settings_ settings;
    updates_ updates;

    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    bool operator==(const app_settings& other) const;
    bool operator!=(const app_settings& other) const { return !(*this == other); }
};

} // namespace settings
