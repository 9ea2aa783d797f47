// The client of the outside intercom service's REST API for one intercom: finds the
// service's device id by the intercom's serial number and uploads an announcement
// (a WAV file the intercom plays). Requests block their caller in a local event
// loop; the client lives on the thread that uses it.
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>

namespace utils {
class clock;
}

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class SputnikIntercom : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // A request without an answer ends after this long.
    static constexpr int request_timeout_ms = 30000;
    // How often a waiting request looks at its stop request.
    static constexpr int stop_check_ms = 100;
    // Replies larger than this are cut off (and then fail their check).
    static constexpr qint64 max_reply_bytes = 1024 * 1024;
    // Files larger than this are not uploaded.
    static constexpr qint64 max_file_bytes = 64 * 1024 * 1024;

    // Where the service is and how its certificate is checked.
    struct service {
        QString base;                   // "https://host[:port]", no path
        bool ignore_ssl_errors = false; // accept an untrusted certificate
        // "intercom_service_url" and "ignore_ssl_errors" of the application settings.
        static service from_settings();
    };

    // Why the last request failed.
    enum class failure {
        none,
        no_address, // no usable service address is set (or no token)
        no_reply,   // no answer within the time-out, or the service cannot be reached
        refused,    // the service answered with an error or not with "status" "ok"
        file,       // the file to upload cannot be read or is too large
    };

    // Without a token no network access is made and no request goes out.
    SputnikIntercom(const QString& serial, const QString& token, const service& where = service::from_settings());
    ~SputnikIntercom() override;

    // The service's device id of the serial; empty when it is not found or on a
    // failure (an unusable address, no token, no or a bad reply).
    QString findDeviceId();
    // Uploads one announcement; true only when the service answered "status" "ok".
    bool sendEmergency(const QString& file, int duration, const QString& device_id);
    // Writes the request (the bearer token hidden) to the journal.
    void logRequest(const QNetworkRequest& request, const QByteArray& body);
    // Logs the reply; true when it is a JSON object whose "status" is "ok" in any
    // letter case, and neither empty nor holding "error" or "404".
    bool parseResponse(const QByteArray& reply, const QString& url);

    // Why the last lookup or upload failed (none after a success).
    failure last_failure() const { return failed; }

    // The time-out of each request (tests).
    void set_timeout_ms(int ms) { timeout_ms = ms; }
    // Whose time the time-out is measured in (the system clock when unset).
    void set_clock(utils::clock* c) { time = c; }
    // A flag that, once set, ends a waiting request (any thread sets it).
    void set_stop_flag(const std::atomic_bool* flag) { stop = flag; }

private:
    // The base without trailing slashes when it is an https address with a host;
    // empty otherwise (logged).
    QString usable_base();
    QNetworkRequest make_request(const QString& url) const;
    // Waits for the reply (time-out, stop request); its body, at most
    // max_reply_bytes. The reply is deleted.
    QByteArray finish(QNetworkReply* reply, const QString& url);

    QString serial;
    QString token;
    service where;
    QNetworkAccessManager* network = nullptr;
    int timeout_ms = request_timeout_ms;
    const std::atomic_bool* stop = nullptr;
    utils::clock* time = nullptr;
    failure failed = failure::none;
};
