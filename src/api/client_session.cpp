// api::client: address and scheme, sign-in, server clock, stored user settings,
// password change and feedback upload.
#include "api/client.h"

#include "api/auth_events.h"
#include "api/client_local.h"
#include "api/form_encoding.h"
#include "api/reply_values.h"
#include "api/user_info.h"
#include "core/utils/program_end.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslSocket>

#include <initializer_list>

namespace api {

namespace {

constexpr int feedback_timeout_ms = 120000;
// Time zones stay within 14 hours of UTC.
constexpr int max_time_offset_s = 14 * 3600;

const QString https = QStringLiteral("https");
const QString http = QStringLiteral("http");

QString tr(const char* text)
{
    return QCoreApplication::translate("api::client", text);
}

// "host" or "host:port"; an IPv6 host in brackets.
QString host_and_port(const QUrl& url)
{
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(host).arg(url.port()) : host;
}

// The text as it may be logged: without a user name or password.
QString shown(const QString& text, const QUrl& url)
{
    return url.userName().isEmpty() && url.password().isEmpty() ? text : url.toString(QUrl::RemoveUserInfo);
}

// What a TLS attempt at the address found.
enum class tls_probe {
    encrypted, // the handshake completed in time: https
    no_route,  // no TCP connection came (refused, no such host, no answer to it)
    stalled,   // connected, but the handshake did not complete in time
    refused,   // connected, and the handshake failed (an alert, a close, an answer that is no TLS)
    cancelled, // a stop switch ended the probe
};

// A TLS handshake with the host, at most timeout_ms. The certificate is not checked
// here: the probe only asks whether TLS is spoken.
tls_probe probe_tls(const QString& host, quint16 port, int timeout_ms, QString& detail,
                    std::initializer_list<const utils::stop_switch*> stops)
{
    bool cancelled = false;
    for (const utils::stop_switch* stop : stops)
        cancelled = cancelled || stop->is_set();
    if (cancelled)
        return tls_probe::cancelled;
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool connected = false;
    bool failed = false;
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, [&connected] { connected = true; });
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&failed, &loop] {
        failed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, [&failed, &loop] {
        failed = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (const utils::stop_switch* stop : stops) {
        QObject::connect(stop, &utils::stop_switch::stopped, &loop, [&cancelled, &loop] {
            cancelled = true;
            loop.quit();
        });
    }
    timer.start(timeout_ms);
    socket.connectToHostEncrypted(host, port);
    if (!socket.isEncrypted() && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    for (const utils::stop_switch* stop : stops)
        cancelled = cancelled || stop->is_set();
    const bool encrypted = socket.isEncrypted();
    connected = connected || encrypted || socket.state() == QAbstractSocket::ConnectedState;
    const bool handshake_failed = failed;
    detail = socket.errorString();
    // The abort's own report is no answer of the peer.
    socket.disconnect();
    socket.abort();
    if (cancelled && !encrypted)
        return tls_probe::cancelled;
    if (encrypted)
        return tls_probe::encrypted;
    if (!connected)
        return tls_probe::no_route;
    return handshake_failed ? tls_probe::refused : tls_probe::stalled;
}

// Scheme, host and port (the scheme's default when none is given) are the same.
bool same_server(const QUrl& a, const QUrl& b)
{
    const auto default_port = [](const QUrl& url) { return url.scheme().toLower() == https ? 443 : 80; };
    return a.scheme().toLower() == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(default_port(a)) == b.port(default_port(b));
}

bool is_error_reply(const QJsonObject& object)
{
    return object.contains(QStringLiteral("ErrorCode")) && object.value(QStringLiteral("ErrorCode")).toInt() != 0;
}

bool has_error_text(const QJsonObject& object)
{
    return !object.value(QStringLiteral("Error")).toVariant().toString().trimmed().isEmpty();
}

} // namespace

bool client::setServerAddress(const QString& address, int timeout)
{
    const QString function = QStringLiteral("setServerAddress");
    clear_last_failure();
    const QString text = address.trimmed();
    const bool scheme_given = text.contains(QLatin1String("://"));
    QString scheme;
    QString host_port = text;
    if (scheme_given) {
        const QUrl url(text, QUrl::TolerantMode);
        scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != https && scheme != http) || !url.userName().isEmpty()
            || !url.password().isEmpty()) {
            journal()->warning(logs::category::api, QString(), function,
                               QStringLiteral("Server address \"%1\" is not acceptable").arg(shown(text, url)), 0);
            return false;
        }
        host_port = host_and_port(url);
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        state.address = host_port;
        state.scheme_given = scheme_given;
        if (scheme_given)
            state.scheme = scheme;
    }
    // Http is used only where the address says so: a handshake that came to nothing
    // in any way (no connection, refused, reset, stalled, plain HTTP on the port) may
    // be the work of whoever is on the path, who would then read the password in
    // clear. The caller asks the user, or gives up. A server named with "https://"
    // is probed too, so that its failing TLS is told as such.
    if (!scheme_given || scheme == https) {
        const QUrl url(QStringLiteral("//") + host_port, QUrl::TolerantMode);
        QString detail;
        const tls_probe probed =
            probe_tls(url.host(), static_cast<quint16>(url.port(443)), scheme_probe_timeout_ms, detail,
                      {utils::program_end::instance(), cancelled.get()});
        request_failure failure;
        switch (probed) {
        case tls_probe::encrypted:
            break;
        case tls_probe::cancelled:
            failure.what = request_failure::kind::cancelled;
            break;
        case tls_probe::stalled:
            journal()->warning(logs::category::api, host_port, function,
                               QStringLiteral("TLS handshake did not complete within %1 ms: not falling back to http")
                                   .arg(scheme_probe_timeout_ms),
                               logs::flag::merge);
            failure.what = request_failure::kind::tls_stalled;
            break;
        case tls_probe::refused:
            journal()->warning(logs::category::api, host_port, function,
                               QStringLiteral("TLS handshake refused (%1): not falling back to http").arg(detail),
                               logs::flag::merge);
            failure.what = request_failure::kind::tls_refused;
            break;
        case tls_probe::no_route:
            // A server named with "https://" that takes no connection is unreachable
            // as any other: the request below tells so.
            if (!scheme_given) {
                journal()->warning(logs::category::api, host_port, function,
                                   QStringLiteral("No TLS connection (%1): not falling back to http").arg(detail),
                                   logs::flag::merge);
                failure.what = request_failure::kind::tls_unreachable;
            }
            break;
        }
        if (failure.failed()) {
            set_last_failure(failure);
            return false;
        }
        if (!scheme_given) {
            scheme = https;
            {
                std::lock_guard<std::mutex> guard(mutex);
                state.scheme = scheme;
            }
            journal()->debug(logs::category::api, host_port, function, QStringLiteral("Probed scheme: %1").arg(scheme),
                             logs::flag::merge);
        }
    }

    // Told before the first request: a sign-in that fails still shows how it went.
    emit auth_events::instance()->server_scheme(host_port, scheme);

    QJsonDocument reply;
    QString error;
    if (!request(QStringLiteral("/api/settings"), form_items(), reply, error, QString(), timeout, call_options()))
        return false;

    // "APIHost" may move the address and the scheme.
    [&] {
        const QJsonObject object = reply.object();
        if (object.isEmpty() || !object.contains(QStringLiteral("APIHost")))
            return;
        const QString api_host = object.value(QStringLiteral("APIHost")).toVariant().toString().trimmed();
        if (api_host.isEmpty())
            return;
        const QString url_text = api_host.contains(QLatin1String("://")) ? api_host : QStringLiteral("//") + api_host;
        const QUrl url(url_text, QUrl::TolerantMode);
        if (!url.isValid() || !url.userName().isEmpty() || !url.password().isEmpty()) {
            journal()->warning(logs::category::api, source(), function,
                               QStringLiteral("APIHost \"%1\" is not acceptable, ignored").arg(shown(api_host, url)), 0);
            return;
        }
        const QString api_scheme = url.scheme().toLower();
        if (!api_scheme.isEmpty() && api_scheme != https && api_scheme != http) {
            journal()->warning(logs::category::api, source(), function,
                               QStringLiteral("APIHost scheme \"%1\" is not allowed, ignored").arg(url.scheme()), 0);
            return;
        }
        std::lock_guard<std::mutex> guard(mutex);
        // Typed or probed, https is never left for what a reply says.
        if (api_scheme == http && state.scheme == https) {
            journal()->warning(logs::category::api, state.address, function,
                               QStringLiteral("APIHost \"%1\" would leave https, ignored").arg(api_host), 0);
            return;
        }
        if (!api_scheme.isEmpty())
            state.scheme = api_scheme;
        if (!url.host().isEmpty())
            state.address = host_and_port(url);
    }();
    const session now = snapshot();
    if (now.address != host_port || now.scheme != scheme)
        emit auth_events::instance()->server_scheme(now.address, now.scheme);
    return true;
}

bool client::login(const QString& login, const QString& password, QString& error, int timeout)
{
    const form_items fields{{QStringLiteral("Login"), login}, {QStringLiteral("Password"), password}};
    QJsonDocument reply;
    call_options options;
    options.may_relogin = false;
    if (!request(QStringLiteral("/api/login"), fields, reply, error, QString(), timeout, options)) {
        // The transport's English detail is in the journal; the user reads what failed.
        // A server that explained the failure in its own words keeps them.
        const request_failure failure = last_failure();
        if (failure.failed() && !has_error_text(reply.object()))
            error = user_text(failure);
        return false;
    }

    const QJsonObject object = reply.object();
    if (!object.contains(QStringLiteral("SessionID"))) {
        if (object.contains(QStringLiteral("Error")))
            error = object.value(QStringLiteral("Error")).toVariant().toString();
        return false;
    }
    // An empty session, or one that is not a text, would send every later request
    // without a session: no sign-in at all.
    const QJsonValue session = object.value(QStringLiteral("SessionID"));
    if (!session.isString() || session.toString().trimmed().isEmpty()) {
        error = tr("Сервер не выдал сеанс");
        return false;
    }

    const QString refusal = object.value(QStringLiteral("ChangePasswordNotAllowedMessage")).toString().trimmed();
    const bool change_required =
        loose_flag(object.value(QStringLiteral("ChangePasswordAtNextLogin"))) || !refusal.isEmpty();
    QString address;
    {
        std::lock_guard<std::mutex> guard(mutex);
        state.session_id = session.toString();
        state.login = login;
        state.password = password;
        state.user_id = object.value(QStringLiteral("UserID")).toInt();
        state.change_required = change_required;
        state.change_refusal = refusal;
        address = state.address;
    }

    if (!change_required) {
        fetch_user_settings(false);
        return true;
    }
    journal()->info(logs::category::api, address, QStringLiteral("login"),
                    refusal.isEmpty()
                        ? QStringLiteral("Password change required")
                        : QStringLiteral("Password change required, but not allowed: \"%1\"").arg(refusal),
                    logs::flag::merge);
    notifyPasswordChangeRequired(0);
    return true;
}

// Replaces the stored user settings with the reply object; a failed request or
// an error reply leaves them as they were.
bool client::fetch_user_settings(bool may_relogin)
{
    QJsonDocument reply;
    QString error;
    call_options options;
    options.may_relogin = may_relogin;
    if (!request(QStringLiteral("/api/GetUserSettings"), form_items(), reply, error, QString(), 0, options)
        || !reply.isObject() || is_error_reply(reply.object()))
        return false;
    std::lock_guard<std::mutex> guard(mutex);
    state.user_settings = reply.object();
    return true;
}

void client::reloadUserSettings()
{
    fetch_user_settings(true);
}

QDateTime client::getCurrentTime()
{
    const QString function = QStringLiteral("getCurrentTime");
    QJsonDocument reply;
    QString error;
    const bool ok = requestPath(QStringLiteral("/api/getCurrentTime"), form_items(), reply, error);
    const QJsonObject object = reply.object();

    QDateTime time;
    int offset = 0;
    if (!ok) {
        // The transport has logged why.
    } else if (object.isEmpty() || !object.contains(QStringLiteral("ServerTime"))) {
        error = QStringLiteral("no \"ServerTime\" in the reply");
    } else {
        const QStringList parts = object.value(QStringLiteral("ServerTime")).toString().split(QLatin1Char(' '));
        const QDate date = parts.size() == 2 ? QDate::fromString(parts.at(0), QStringLiteral("yyyy-MM-dd")) : QDate();
        const QTime clock = parts.size() == 2 ? QTime::fromString(parts.at(1), QStringLiteral("HH:mm:ss")) : QTime();
        offset = object.value(QStringLiteral("TimeOffset")).toInt();
        if (!date.isValid() || !clock.isValid())
            error = QStringLiteral("\"ServerTime\" is not \"yyyy-MM-dd HH:mm:ss\"");
        else if (offset < -max_time_offset_s || offset > max_time_offset_s)
            error = QStringLiteral("\"TimeOffset\" %1 is out of range").arg(offset);
        else
            time = QDateTime(date, clock, Qt::OffsetFromUTC, offset);
    }
    if (!time.isValid()) {
        journal()->warning(logs::category::api, source(), function,
                           QStringLiteral("Server time is not available: %1").arg(error), logs::flag::merge);
        return QDateTime();
    }
    std::lock_guard<std::mutex> guard(mutex);
    state.time_offset = offset;
    return time;
}

user_info client::getUserInfo() const
{
    int skipped = 0;
    const user_info info = user_info::read(stored_settings(), server_ident, &skipped);
    for (int i = 0; i < skipped; ++i)
        journal()->warning_nofunc(logs::category::api, source(),
                                  QStringLiteral("GetUserSettings Schema element is not an object, skipping"),
                                  logs::flag::merge);
    return info;
}

QString client::DefaultPortalURL() const
{
    return stored_settings()
        .value(QStringLiteral("DefaultPortalURL"))
        .toString(QStringLiteral("/account/admin/cameras.html"));
}

bool client::IsAccountUserAdmin() const
{
    return integer_flag(stored_settings().value(QStringLiteral("IsAccountUserAdmin")));
}

QJsonArray client::getUploadCameraStreamers() const
{
    return stored_settings().value(QStringLiteral("UploadCameraStreamers")).toArray();
}

bool client::hasGetCamerasDevices() const
{
    return integer_flag(stored_settings().value(QStringLiteral("GetCamerasDevices")));
}

bool client::hasSipServer() const
{
    const QJsonObject settings = stored_settings();
    const QString port = QStringLiteral("SipServerTCPPort");
    return !settings.value(QStringLiteral("SipServerHost")).toString().isEmpty() && settings.contains(port)
           && settings.value(port).toInt(10) != 0;
}

bool client::set_new_password(const QString& password, QString& error)
{
    const form_items fields{{QStringLiteral("Password"), password}};
    QJsonDocument reply;
    if (!requestPath(QStringLiteral("/api/setnewpassword"), fields, reply, error))
        return false;
    const QJsonObject object = reply.object();
    if (object.isEmpty()) {
        error = tr("Пустой ответ сервера");
        return false;
    }
    if (loose_flag(object.value(QStringLiteral("Result")))) {
        QString address;
        {
            std::lock_guard<std::mutex> guard(mutex);
            state.password = password;
            state.change_required = false;
            state.change_refusal.clear();
            address = state.address;
        }
        error.clear();
        journal()->info(logs::category::api, address, QStringLiteral("set_new_password"),
                        QStringLiteral("Password changed"), logs::flag::merge);
        return true;
    }
    error = object.value(QStringLiteral("Error")).toString();
    if (error.isEmpty())
        error = tr("Не удалось сменить пароль");
    return false;
}

bool client::uploadWinClientFeedback(const QString& report)
{
    const session s = snapshot();
    const QUrl own(QStringLiteral("%1://%2").arg(s.scheme, s.address), QUrl::TolerantMode);
    QString base;
    call_options options;
    QString app_server = s.app_server.trimmed();
    while (app_server.endsWith(QLatin1Char('/')))
        app_server.chop(1);
    if (!app_server.isEmpty()) {
        base = app_server.contains(QLatin1String("://")) ? app_server
                                                          : QStringLiteral("%1://%2").arg(s.scheme, app_server);
        // The session is this server's: another host never sees it.
        options.send_session = same_server(QUrl(base, QUrl::TolerantMode), own);
    }

    const form_items fields{{QStringLiteral("message"), report}};
    QJsonDocument reply;
    QString error;
    if (!request(QStringLiteral("/api/uploadWinClientFeedback"), fields, reply, error, base, feedback_timeout_ms,
                 options))
        return false;
    return reply.object().value(QStringLiteral("Result")) == QJsonValue(true);
}

} // namespace api
