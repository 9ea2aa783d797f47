#include "support/test_server.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace testsupport {

namespace {

QList<QPair<QString, QString>> pair_list(const QJsonArray& array)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& v : array) {
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

} // namespace

bool make_self_signed_certificate(const QString& dir, tls_files& files, QString* error)
{
    files.cert = dir + QStringLiteral("/cert.pem");
    files.key = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), files.key, QStringLiteral("-out"), files.cert,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    const bool done = openssl.waitForStarted(5000) && openssl.waitForFinished(30000);
    if (done && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0)
        return true;
    if (error)
        *error = QStringLiteral("openssl failed: ") + openssl.errorString() + QLatin1Char(' ')
                 + QString::fromLocal8Bit(openssl.readAll());
    if (openssl.state() != QProcess::NotRunning) {
        openssl.kill();
        openssl.waitForFinished(1000);
    }
    return false;
}

QString logged_request::value(const QString& name) const
{
    for (const auto& p : pairs) {
        if (p.first == name)
            return p.second;
    }
    return QString();
}

bool logged_request::has(const QString& name) const
{
    for (const auto& p : pairs) {
        if (p.first == name)
            return true;
    }
    return false;
}

QStringList logged_request::names() const
{
    QStringList out;
    for (const auto& p : pairs)
        out.append(p.first);
    return out;
}

QJsonObject http_result::json() const
{
    return QJsonDocument::fromJson(body).object();
}

test_server::~test_server()
{
    if (is_running())
        stop();
}

bool test_server::start(const QString& data_dir, int timeout_ms)
{
    tls = false;
    return launch({}, data_dir, timeout_ms);
}

bool test_server::start_tls(const tls_files& files, const QString& data_dir, int timeout_ms)
{
    tls = true;
    return launch({QStringLiteral("--tls-cert"), files.cert, QStringLiteral("--tls-key"), files.key}, data_dir,
                  timeout_ms);
}

bool test_server::launch(const QStringList& extra_args, const QString& data_dir, int timeout_ms)
{
    const QString data = data_dir.isEmpty() ? QStringLiteral(VELUNAR_TEST_DATA_DIR) : data_dir;
    process.setProgram(QStringLiteral(VELUNAR_TESTSERVER_PATH));
    process.setArguments(QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                     QStringLiteral("0"), QStringLiteral("--data"), data}
                         + extra_args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(timeout_ms)) {
        error = process.errorString();
        return false;
    }

    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        if (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const auto match = listening.match(line);
            if (match.hasMatch()) {
                bound_port = match.captured(1).toInt();
                return true;
            }
            continue;
        }
        if (process.state() != QProcess::Running)
            break;
        process.waitForReadyRead(100);
    }
    error = QStringLiteral("test server did not report its port: ") + QString::fromUtf8(process.readAllStandardError());
    process.kill();
    process.waitForFinished(1000);
    return false;
}

bool test_server::stop(int timeout_ms)
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.terminate();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool test_server::is_running() const
{
    return process.state() != QProcess::NotRunning;
}

QUrl test_server::base_url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(bound_port));
}

QString test_server::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(bound_port);
}

http_result test_server::send(const QByteArray& verb, const QString& path, const QByteArray& body,
                              const QByteArray& content_type, bool ignore_tls_errors, int timeout_ms)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(base_url().resolved(QUrl(path)));
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (verb == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, content_type);
    QNetworkReply* reply = verb == "POST" ? manager.post(request, body) : manager.get(request);
    if (ignore_tls_errors)
        reply->ignoreSslErrors();

    // Bounded wait: the transfer timeout ends the reply; the timer is a second guard.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeout_ms + 1000);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();

    http_result result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    result.network_error = reply->error();
    result.error_text = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    delete reply;
    return result;
}

http_result test_server::post(const QString& path, const QByteArray& body, const QByteArray& content_type,
                              bool ignore_tls_errors, int timeout_ms)
{
    return send("POST", path, body, content_type, ignore_tls_errors, timeout_ms);
}

http_result test_server::get(const QString& path, bool ignore_tls_errors, int timeout_ms)
{
    return send("GET", path, QByteArray(), QByteArray(), ignore_tls_errors, timeout_ms);
}

bool test_server::add_rule(const QJsonObject& rule)
{
    const http_result r = post(QStringLiteral("/_control/rule"), QJsonDocument(rule).toJson(QJsonDocument::Compact),
                               "application/json");
    if (r.status != 200)
        error = QString::fromUtf8(r.body);
    return r.status == 200;
}

bool test_server::expire_sessions()
{
    return post(QStringLiteral("/_control/expire_sessions"), QByteArray(), "application/json").status == 200;
}

bool test_server::reset()
{
    return post(QStringLiteral("/_control/reset"), QByteArray(), "application/json").status == 200;
}

bool test_server::clear_requests()
{
    return post(QStringLiteral("/_control/clear_requests"), QByteArray(), "application/json").status == 200;
}

QList<logged_request> test_server::requests()
{
    QList<logged_request> out;
    const http_result r = get(QStringLiteral("/_control/requests"));
    for (const QJsonValue& v : r.json().value(QStringLiteral("requests")).toArray()) {
        const QJsonObject o = v.toObject();
        logged_request entry;
        entry.method = o.value(QStringLiteral("method")).toString();
        entry.path = o.value(QStringLiteral("path")).toString();
        entry.target = o.value(QStringLiteral("target")).toString();
        entry.body = o.value(QStringLiteral("body")).toString().toUtf8();
        entry.headers = pair_list(o.value(QStringLiteral("headers")).toArray());
        entry.pairs = pair_list(o.value(QStringLiteral("pairs")).toArray());
        entry.query = pair_list(o.value(QStringLiteral("query")).toArray());
        out.append(entry);
    }
    return out;
}

QString test_server::login(const QString& user, const QString& password)
{
    const QByteArray body = "Login=" + QUrl::toPercentEncoding(user) + "&Password=" + QUrl::toPercentEncoding(password);
    return post(QStringLiteral("/api/login"), body).json().value(QStringLiteral("SessionID")).toString();
}

} // namespace testsupport
