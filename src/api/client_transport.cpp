// api::client: the transport every request shares.
#include "api/client.h"

#include "api/auth_events.h"
#include "api/client_local.h"
#include "api/exceptions.h"
#include "api/form_encoding.h"
#include "api/journal_text.h"
#include "api/manager_disposal.h"
#include "api/reply_bounds.h"
#include "api/request_failure.h"
#include "core/utils/clock.h"
#include "core/utils/program_end.h"
#include "core/utils/time_meter.h"

#include <QtCore/QJsonParseError>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>


namespace api {

namespace {

using transport::bound_reply_size;
using transport::bound_reply_time;
using transport::form_request;
using transport::judge;
using transport::post_form;
using transport::reply_outcome;
using transport::wait_for;

const QString path_login = QStringLiteral("/api/login");
const QString path_set_password = QStringLiteral("/api/setnewpassword");
const QString path_logout = QStringLiteral("/api/logout");
const QString path_feedback = QStringLiteral("/api/uploadwinclientfeedback");

// The renewal of the session running on this thread; a request that expires
// meanwhile (in the nested event loop of the login) leaves it alone.
thread_local bool t_renewing = false;

// Why the last blocking request of this thread failed.
thread_local request_failure t_last_failure;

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

// The reasons a server certificate was refused, for a clear error text.
struct certificate_errors {
    QStringList texts;
    QList<QSslError::SslError> codes;
    bool isEmpty() const { return texts.isEmpty(); }
};

std::shared_ptr<certificate_errors> collect_certificate_errors(QNetworkReply* reply)
{
    auto found = std::make_shared<certificate_errors>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [found](const QList<QSslError>& errors) {
        for (const QSslError& e : errors) {
            found->texts.append(e.errorString());
            found->codes.append(e.error());
        }
    });
    return found;
}

// Why a request failed, as the user is told. A reply that came whole but did not
// parse is not understood; an HTTP error status is the server's own report.
request_failure failure_of(const reply_outcome& outcome, const certificate_errors& certificate, bool parsed)
{
    request_failure failure;
    if (outcome.error == QNetworkReply::NoError) {
        if (!parsed)
            failure.what = request_failure::kind::not_understood;
        return failure;
    }
    if (outcome.cancelled) {
        failure.what = request_failure::kind::cancelled;
    } else if (outcome.error == QNetworkReply::TimeoutError && outcome.limit_hit) {
        failure.what = request_failure::kind::timed_out;
    } else if (outcome.limit_hit) {
        failure.what = request_failure::kind::too_large;
    } else if (outcome.cut_short) {
        failure.what = request_failure::kind::cut_short;
    } else if (!certificate.codes.isEmpty() && outcome.error == QNetworkReply::SslHandshakeFailedError) {
        failure.what = request_failure::kind::certificate;
        failure.certificate = certificate.codes;
    } else if (outcome.http_status >= 400) {
        failure.what = request_failure::kind::http_status;
        failure.http_status = outcome.http_status;
    } else if (outcome.http_status >= 300) {
        // A redirect is not followed: what came is not the reply the client reads.
        failure.what = request_failure::kind::not_understood;
    } else {
        failure.what = request_failure::kind::unreachable;
    }
    return failure;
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

request_failure client::last_failure()
{
    return t_last_failure;
}

void client::clear_last_failure()
{
    t_last_failure = request_failure();
}

void client::set_last_failure(const request_failure& failure)
{
    t_last_failure = failure;
}

void client::set_clock(utils::clock* clock)
{
    time_source.store(utils::clock::or_system(clock));
}

void client::cancel_requests()
{
    cancelled->set();
}

bool client::requests_cancelled() const
{
    return cancelled->is_set();
}

bool client::stopped() const
{
    return cancelled->is_set() || utils::program_end::ending();
}

void client::set_time_limits(const time_limits& limits)
{
    async_limit_ms = limits.async_ms > 0 ? limits.async_ms : async_timeout_ms;
    download_limit_ms = limits.download_ms > 0 ? limits.download_ms : download_timeout_ms;
}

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
    if (stopped()) {
        // Abandoned or ending: nothing more goes to the server.
        error = cancelled_error_text();
        request_failure failure;
        failure.what = request_failure::kind::cancelled;
        t_last_failure = failure;
        journal()->debug(logs::category::api, s.address, QStringLiteral("requestPath"),
                         QStringLiteral("Not sent, requests are cancelled: \"%1\"").arg(path), logs::flag::merge);
        return false;
    }
    request_record record(s.address, request_text);

    const int limit_ms = timeout > 0 ? timeout : default_timeout_ms;
    // Its own manager, ended off this thread once the reply is deleted (see
    // dispose_manager): nothing a peer does holds the caller past the deadline.
    auto* manager = new QNetworkAccessManager();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* network_reply = post_form(manager, form_request(url), encode_form(items).toUtf8(), false);
    if (ignore_ssl)
        network_reply->ignoreSslErrors();
    bound_reply_size(network_reply);
    const auto certificate_errors = collect_certificate_errors(network_reply);
    record.set_state(QStringLiteral("posted, waiting"));

    wait_for(network_reply, limit_ms, time_source.load(), {utils::program_end::instance(), cancelled.get()});

    record.set_state(QStringLiteral("acquired, processing"));
    const reply_outcome outcome = judge(network_reply, limit_ms);
    const QByteArray& body = outcome.body;
    const QNetworkReply::NetworkError network_error = outcome.error;
    QString network_text = outcome.error_text;
    if (network_error == QNetworkReply::SslHandshakeFailedError && !certificate_errors->isEmpty())
        network_text += QStringLiteral(" (%1)").arg(certificate_errors->texts.join(QStringLiteral("; ")));
    delete network_reply;
    transport::dispose_manager(manager);

    QJsonParseError parse_error;
    reply = QJsonDocument::fromJson(body, &parse_error);
    t_last_failure = failure_of(outcome, *certificate_errors, !reply.isNull());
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
        journal()->error(logs::category::api, s.address, QStringLiteral("requestPath"),
                         QStringLiteral("Reply to \"%1\" is not JSON: %2 at offset %3 of %4 bytes")
                             .arg(path, error)
                             .arg(parse_error.offset)
                             .arg(body.size()),
                         0);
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

    handle_session_status(path, outcome.http_status, sent_session, options.may_relogin, timeout);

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

void client::handle_session_status(const QString& path, int http_status, const QString& sent_session,
                                   bool may_relogin, int timeout)
{
    const QString lower_path = path.toLower();
    if (sent_session.isEmpty() || http_status == 0 || lower_path == path_login || lower_path == path_logout)
        return;
    if (http_status != 401) {
        refusal_told = false;
        return;
    }
    journal()->warning(logs::category::api, source(), QStringLiteral("requestPath"),
                       QStringLiteral("Session refused with HTTP 401 on \"%1\", signing in again").arg(path),
                       logs::flag::merge);
    if (!refusal_told.exchange(true))
        emit auth_events::instance()->session_refused(server_ident);
    if (may_relogin && !t_renewing) {
        QString ignored;
        renew_session(sent_session, timeout, ignored);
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
    const bool signed_in = login(s.login, s.password, error, timeout);
    // The SIP account may have changed with the session: the SIP client registers
    // again with what the server says now.
    if (signed_in && sip_data_loaded && hasSipServer())
        load_sip_data();
    t_renewing = false;
    if (changePasswordAtNextLogin())
        notifyPasswordChangeRequired(1);
}

bool client::requestPathAsync(const QString& path, const form_items& fields, async_cb callback, int id,
                              QString& error, const QString& base, bool send_once)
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

    const QByteArray body = encode_form(items).toUtf8();
    // A body sent once is read straight from its device, which cannot be rewound: never sent twice.
    QNetworkReply* reply = post_form(async_manager.get(), form_request(url), body, send_once);
    ++async_pending;
    reply->setProperty("cb", QVariant::fromValue(callback));
    reply->setProperty("id", id);
    reply->setProperty("session", s.session_id);
    const int limit_ms = async_limit_ms;
    reply->setProperty("limit_ms", limit_ms);
    if (ignore_ssl)
        reply->ignoreSslErrors();
    bound_reply_size(reply);
    bound_reply_time(reply, limit_ms, time_source.load());
    return true;
}

void client::handle_async_reply(QNetworkReply* reply)
{
    if (async_pending > 0)
        --async_pending;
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

    const reply_outcome outcome = judge(reply, reply->property("limit_ms").toInt());
    const QByteArray& body = outcome.body;
    const QNetworkReply::NetworkError network_error = outcome.error;
    journal()->debug_lines(logs::category::api, source(), function,
                           {QStringLiteral("NAM downloaded data, %1 bytes").arg(body.size()), hidden_body(body)},
                           logs::flag::merge);

    handle_session_status(reply->url().path(), outcome.http_status, reply->property("session").toString(), true, 0);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    const QJsonObject object = document.object();
    if (network_error != QNetworkReply::NoError) {
        if (has_error_keys(object) && !error_text_of(object).isEmpty())
            journal()->error(logs::category::api, QString(), function,
                             QStringLiteral("Error: %1").arg(error_text_of(object)), logs::flag::merge);
        else
            journal()->error(logs::category::api, QString(), function,
                             QStringLiteral("HTTP error: %1").arg(outcome.error_text), logs::flag::merge);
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

    if (stopped())
        return QByteArray();
    request_record record(s.address, QStringLiteral("Downloading data for \"%1\"").arg(url.toString()),
                          QStringLiteral("download_data"));

    const int limit_ms = download_limit_ms;
    auto* manager = new QNetworkAccessManager();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = post_form(manager, form_request(url), encode_form(items).toUtf8(), false);
    if (ignore_ssl)
        reply->ignoreSslErrors();
    bound_reply_size(reply);
    wait_for(reply, limit_ms, time_source.load(), {utils::program_end::instance(), cancelled.get()});

    const bool readable = reply->isReadable();
    const reply_outcome outcome = judge(reply, limit_ms);
    delete reply;
    transport::dispose_manager(manager);
    if (outcome.limit_hit || outcome.cut_short || outcome.cancelled) {
        // Past the deadline or the size bound, or ended before its length: nothing comes
        // back, and the record says why.
        if (record.has_id())
            record.finish(meter.elapsed_ms_text(), QStringLiteral("Network error: \"%1\"").arg(outcome.error_text));
        return QByteArray();
    }
    if (!readable)
        return QByteArray();
    const QString done = QStringLiteral("Downloaded %1 bytes of data").arg(outcome.body.size());
    if (record.has_id())
        record.finish(meter.elapsed_ms_text(), done);
    else
        journal()->debug(logs::category::api, s.address, QStringLiteral("download_data"), done, logs::flag::merge);
    return outcome.body;
}

} // namespace api
