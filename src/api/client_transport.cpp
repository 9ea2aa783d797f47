// api::client: the transport every request shares.
#include "api/client.h"

#include "api/exceptions.h"
#include "api/form_encoding.h"
#include "api/journal_text.h"
#include "app/logs/journal.h"
#include "app/utils/time_meter.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonParseError>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>

namespace api {

namespace {

constexpr int default_timeout_ms = 30000;
constexpr int download_timeout_ms = 5000;
// Larger replies are cut off: no reply of the API comes near it.
constexpr qint64 max_reply_bytes = 64 * 1024 * 1024;

const QString path_login = QStringLiteral("/api/login");
const QString path_set_password = QStringLiteral("/api/setnewpassword");
const QString path_logout = QStringLiteral("/api/logout");
const QString path_feedback = QStringLiteral("/api/uploadwinclientfeedback");

// The renewal of the session running on this thread; a request that expires
// meanwhile (in the nested event loop of the login) leaves it alone.
thread_local bool t_renewing = false;

logs::journal* journal()
{
    return logs::journal::instance();
}

QString ellipsis()
{
    return QStringLiteral(" \u2026");
}

// One journal record per request, rewritten as the request advances.
class request_record
{
public:
    request_record(const QString& source, const QString& text, const QString& function = QString())
        : source(source)
        , first_line(text + ellipsis())
    {
        id = function.isEmpty() ? journal()->debug_nofunc(logs::category::api, source, first_line, logs::flag::show_id)
                                : journal()->debug(logs::category::api, source, function, first_line,
                                                   logs::flag::show_id);
    }

    void set_state(const QString& state)
    {
        replace_second_line(QStringLiteral("State: %1 \u2026").arg(state), false);
    }

    void finish(const QString& ms_text, const QString& outcome)
    {
        replace_second_line(outcome, true, ms_text);
    }

    bool has_id() const { return id != 0; }

private:
    void replace_second_line(const QString& line, bool finished, const QString& ms_text = QString())
    {
        if (id == 0)
            return;
        const logs::record held = journal()->get_record(id);
        QString head = held.is_empty() ? first_line : held.lines.first();
        if (finished) {
            head.chop(2);
            head += QStringLiteral(" \u2014 ") + ms_text;
        }
        if (!held.is_empty() && journal()->update_record_lines(id, {head, line}))
            return;
        const qint64 written = journal()->debug_lines_nofunc(logs::category::api, source, {head, line},
                                                             logs::flag::show_id);
        if (written != 0)
            id = written;
    }

    QString source;
    QString first_line;
    qint64 id = 0;
};

QNetworkRequest form_request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Aborts the reply once its body grows past the bound; true when it did.
std::shared_ptr<bool> bound_reply_size(QNetworkReply* reply)
{
    auto too_large = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, too_large](qint64 received, qint64) {
        if (received > max_reply_bytes && !*too_large) {
            *too_large = true;
            reply->abort();
        }
    });
    return too_large;
}

// The reasons a server certificate was refused, for a clear error text.
std::shared_ptr<QStringList> collect_certificate_errors(QNetworkReply* reply)
{
    auto texts = std::make_shared<QStringList>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [texts](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            texts->append(e.errorString());
    });
    return texts;
}

void wait_for(QNetworkReply* reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

QString too_large_text()
{
    return QStringLiteral("Reply is larger than %1 bytes").arg(max_reply_bytes);
}

bool has_error_keys(const QJsonObject& object)
{
    return !object.isEmpty() && object.contains(QStringLiteral("ErrorCode"))
           && object.contains(QStringLiteral("Error"));
}

QString error_text_of(const QJsonObject& object)
{
    return object.value(QStringLiteral("Error")).toVariant().toString();
}

int error_code_of(const QJsonObject& object)
{
    return object.value(QStringLiteral("ErrorCode")).toInt();
}

// The caller's items followed by the client's own: "SessionID" (when not empty),
// "bits", "UserAgent" (when asked for) and "UserAgentVersion".
form_items client_items(const form_items& fields, const QString& session_id, bool with_user_agent)
{
    form_items items = fields;
    if (!session_id.isEmpty())
        items.append({QStringLiteral("SessionID"), session_id});
    items.append({QStringLiteral("bits"), QStringLiteral("x64")});
    if (with_user_agent)
        items.append({QStringLiteral("UserAgent"), QStringLiteral("Windows")});
    items.append({QStringLiteral("UserAgentVersion"), QStringLiteral("2")});
    return items;
}

QUrl compose_url(const QString& scheme, const QString& address, const QString& path, const QString& base)
{
    const QString text = base.isEmpty() ? QStringLiteral("%1://%2%3").arg(scheme, address, path) : base + path;
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

bool client::requestPath(const QString& path, const form_items& fields, QJsonDocument& reply, QString& error,
                         const QString& base, int timeout)
{
    return request(path, fields, reply, error, base, timeout, call_options());
}

bool client::request(const QString& path, const form_items& fields, QJsonDocument& reply, QString& error,
                     const QString& base, int timeout, const call_options& options)
{
    const utils::time_meter meter;
    error.clear();
    const session s = snapshot();
    const QString lower_path = path.toLower();

    const QString sent_session = options.send_session ? s.session_id : QString();
    const form_items items = client_items(fields, sent_session, false);
    const QUrl url = compose_url(s.scheme, s.address, path, base);

    const QString request_text =
        path + QLatin1Char('?') + encode_form(hidden_items(items, lower_path == path_feedback));
    request_record record(s.address, request_text);

    QNetworkAccessManager manager;
    manager.setTransferTimeout(timeout > 0 ? timeout : default_timeout_ms);
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* network_reply = manager.post(form_request(url), encode_form(items).toUtf8());
    if (ignore_ssl)
        network_reply->ignoreSslErrors();
    const auto too_large = bound_reply_size(network_reply);
    const auto certificate_errors = collect_certificate_errors(network_reply);
    record.set_state(QStringLiteral("posted, waiting"));

    wait_for(network_reply);

    record.set_state(QStringLiteral("acquired, processing"));
    const QByteArray body = network_reply->isOpen() ? network_reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError network_error = network_reply->error();
    QString network_text = *too_large ? too_large_text() : network_reply->errorString();
    if (network_error == QNetworkReply::SslHandshakeFailedError && !certificate_errors->isEmpty())
        network_text += QStringLiteral(" (%1)").arg(certificate_errors->join(QStringLiteral("; ")));
    delete network_reply;

    QJsonParseError parse_error;
    reply = QJsonDocument::fromJson(body, &parse_error);
    const QJsonObject object = reply.object();
    bool ok = false;
    if (network_error != QNetworkReply::NoError) {
        if (has_error_keys(object)) {
            error = error_text_of(object);
            journal()->error(logs::category::api, QString(), QStringLiteral("requestPath"),
                             QStringLiteral("Error: %1").arg(error), logs::flag::merge);
        }
        journal()->error(logs::category::api, s.address, QStringLiteral("requestPath"),
                         QStringLiteral("Network error executing \"%1\": code %2, \"%3\"")
                             .arg(path)
                             .arg(static_cast<int>(network_error))
                             .arg(network_text),
                         0);
        if (error.isEmpty())
            error = network_text;
    } else if (reply.isNull()) {
        error = parse_error.errorString();
    } else {
        ok = true;
        if (has_error_keys(object) && error_code_of(object) != 0) {
            journal()->error_lines_nofunc(logs::category::api, s.address,
                                          {request_text, QStringLiteral("API error: code %1, message \"%2\"")
                                                             .arg(error_code_of(object))
                                                             .arg(error_text_of(object))},
                                          logs::flag::merge);
        }
        handle_session_codes(path, object, sent_session, options.may_relogin, timeout, error);
    }

    if (record.has_id()) {
        const QString outcome =
            error.isEmpty() ? hidden_body(body)
                            : QStringLiteral("%1 error: \"%2\"")
                                  .arg(network_error != QNetworkReply::NoError ? QStringLiteral("Network")
                                                                               : QStringLiteral("API"),
                                       error);
        record.finish(meter.elapsed_ms_text(), outcome);
    }
    return ok;
}

void client::handle_session_codes(const QString& path, const QJsonObject& object, const QString& sent_session,
                                  bool may_relogin, int timeout, QString& error)
{
    if (object.isEmpty())
        return;
    const QString lower_path = path.toLower();
    const int code = error_code_of(object);
    if (code == 2 && !getSessionID().isEmpty()) {
        journal()->debug_lines_nofunc(logs::category::api, source(), {QStringLiteral("go to login"), path}, 0);
        if (may_relogin && lower_path != path_login)
            renew_session(sent_session, timeout, error);
    } else if (code == 3 && changePasswordAtNextLogin() && lower_path != path_set_password
               && lower_path != path_logout) {
        journal()->debug_lines_nofunc(logs::category::api, source(), {QStringLiteral("password change required"), path},
                                      0);
        notifyPasswordChangeRequired(1);
    }
}

// Signs in again once for the session that expired. A request that carried an
// older session, or none, finds it renewed already (by another thread, or an
// earlier request) and leaves it; while one thread renews, the others leave it
// to that one instead of waiting (a waiting GUI thread would stop the program).
void client::renew_session(const QString& sent_session, int timeout, QString& error)
{
    std::unique_lock<std::mutex> guard(relogin_mutex, std::defer_lock);
    if (t_renewing || !guard.try_lock()) {
        journal()->debug_nofunc(logs::category::api, source(), QStringLiteral("Session renewal already running"),
                                logs::flag::merge);
        return;
    }
    const session s = snapshot();
    if (s.session_id.isEmpty() || s.session_id != sent_session || s.login.isEmpty()) {
        journal()->debug_nofunc(logs::category::api, s.address, QStringLiteral("Session already renewed"),
                                logs::flag::merge);
        return;
    }
    t_renewing = true;
    login(s.login, s.password, error, timeout);
    t_renewing = false;
    if (changePasswordAtNextLogin())
        notifyPasswordChangeRequired(1);
}

bool client::requestPathAsync(const QString& path, const form_items& fields, async_cb callback, int id,
                              QString& error, const QString& base)
{
    error.clear();
    const session s = snapshot();
    if (QThread::currentThread() != async_manager->thread()) {
        error = QStringLiteral("Asynchronous requests start on the thread that made the client");
        journal()->warning(logs::category::api, s.address, QStringLiteral("requestPathAsync"), error,
                           logs::flag::merge);
        return false;
    }

    const form_items items = client_items(fields, s.session_id, true);
    const QUrl url = compose_url(s.scheme, s.address, path, base);

    journal()->debug(logs::category::api, s.address, QStringLiteral("requestPathAsync"),
                     QStringLiteral("Async request to \"%1\"").arg(url.toString()), logs::flag::merge);
    journal()->debug(logs::category::api, QString(), QStringLiteral("requestPathAsync"),
                     QStringLiteral("Params: %1")
                         .arg(encode_form(hidden_items(items, path.toLower() == path_feedback))),
                     logs::flag::merge);

    QNetworkReply* reply = async_manager->post(form_request(url), encode_form(items).toUtf8());
    reply->setProperty("cb", QVariant::fromValue(callback));
    reply->setProperty("id", id);
    reply->setProperty("session", s.session_id);
    if (ignore_ssl)
        reply->ignoreSslErrors();
    bound_reply_size(reply);
    return true;
}

void client::handle_async_reply(QNetworkReply* reply)
{
    const QString function = QStringLiteral("operator ()");
    for (const char* name : {"cb", "id"}) {
        if (!reply->property(name).isValid()) {
            journal()->warning(logs::category::api, QString(), function,
                               QStringLiteral("No property '%1' in reply").arg(QLatin1String(name)), logs::flag::merge);
            reply->deleteLater();
            return;
        }
    }
    const int id = reply->property("id").toInt();
    const async_cb callback = reply->property("cb").value<async_cb>();
    if (!callback) {
        journal()->debug(logs::category::api, QString(), function, QStringLiteral("Async callback not set"),
                         logs::flag::merge);
        reply->deleteLater();
        return;
    }

    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError network_error = reply->error();
    journal()->debug_lines(logs::category::api, source(), function,
                           {QStringLiteral("NAM downloaded data, %1 bytes").arg(body.size()), hidden_body(body)},
                           logs::flag::merge);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    const QJsonObject object = document.object();
    if (network_error != QNetworkReply::NoError) {
        if (has_error_keys(object) && !error_text_of(object).isEmpty())
            journal()->error(logs::category::api, QString(), function,
                             QStringLiteral("Error: %1").arg(error_text_of(object)), logs::flag::merge);
        else
            journal()->error(logs::category::api, QString(), function,
                             QStringLiteral("HTTP error: %1").arg(reply->errorString()), logs::flag::merge);
    } else if (!document.isNull() && !object.isEmpty()) {
        const int code = error_code_of(object);
        if (code == 2 && !getSessionID().isEmpty()) {
            QString error;
            renew_session(reply->property("session").toString(), 0, error);
        } else if (code == 3 && changePasswordAtNextLogin()) {
            notifyPasswordChangeRequired(1);
        }
    }
    callback(id, object);
    reply->deleteLater();
}

QJsonDocument client::api_request(const QString& path, const form_items& fields)
{
    QJsonDocument reply;
    QString error;
    if (!requestPath(path, fields, reply, error))
        throw execution_exception(QStringLiteral("api_request"), QStringLiteral("Request failed"));
    return reply;
}

QByteArray client::download_data(const QString& path, const form_items& fields)
{
    const utils::time_meter meter;
    const session s = snapshot();
    // No session id of its own: the caller adds it where the server needs one.
    const form_items items = client_items(fields, QString(), true);
    const QUrl url = compose_url(s.scheme, s.address, path, QString());

    request_record record(s.address, QStringLiteral("Downloading data for \"%1\"").arg(url.toString()),
                          QStringLiteral("download_data"));

    QNetworkAccessManager manager;
    manager.setTransferTimeout(download_timeout_ms);
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.post(form_request(url), encode_form(items).toUtf8());
    if (ignore_ssl)
        reply->ignoreSslErrors();
    const auto too_large = bound_reply_size(reply);
    wait_for(reply);

    QByteArray data;
    if (reply->isReadable() && !*too_large) {
        data = reply->readAll();
        const QString done = QStringLiteral("Downloaded %1 bytes of data").arg(data.size());
        if (record.has_id())
            record.finish(meter.elapsed_ms_text(), done);
        else
            journal()->debug(logs::category::api, s.address, QStringLiteral("download_data"), done, logs::flag::merge);
    }
    delete reply;
    return data;
}

} // namespace api
