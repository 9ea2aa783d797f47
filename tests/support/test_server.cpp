#include "support/test_server.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

QJsonObject bytes_step(const char* key, const QByteArray& bytes)
{
    return {{QLatin1String(key) + QStringLiteral("_base64"), QString::fromLatin1(bytes.toBase64())}};
}

} // namespace

rule::rule(const QString& path)
    : item{{QStringLiteral("path"), path}}
{
}

rule& rule::count(int n)
{
    item.insert(QStringLiteral("count"), n);
    return *this;
}

rule& rule::delay(int ms)
{
    item.insert(QStringLiteral("delay_ms"), ms);
    return *this;
}

rule& rule::status(int code)
{
    item.insert(QStringLiteral("status"), code);
    return *this;
}

rule& rule::error_code(int code, const QString& text)
{
    item.insert(QStringLiteral("error_code"), code);
    if (!text.isNull())
        item.insert(QStringLiteral("error"), text);
    return *this;
}

rule& rule::malformed()
{
    item.insert(QStringLiteral("malformed"), true);
    return *this;
}

rule& rule::body(const QByteArray& text, const QString& content_type)
{
    item.insert(QStringLiteral("body"), QString::fromUtf8(text));
    if (!content_type.isEmpty())
        item.insert(QStringLiteral("content_type"), content_type);
    return *this;
}

rule& rule::content_type(const QString& type)
{
    item.insert(QStringLiteral("content_type"), type);
    return *this;
}

rule& rule::header(const QString& name, const QString& value)
{
    QJsonObject headers = item.value(QStringLiteral("headers")).toObject();
    headers.insert(name, value);
    item.insert(QStringLiteral("headers"), headers);
    return *this;
}

rule& rule::redirect(const QUrl& to, int status)
{
    this->status(status);
    return header(QStringLiteral("Location"), QString::fromUtf8(to.toEncoded()));
}

rule& rule::form(const QString& name, const QString& value)
{
    QJsonObject items = item.value(QStringLiteral("form")).toObject();
    items.insert(name, value);
    item.insert(QStringLiteral("form"), items);
    return *this;
}

rule& rule::close()
{
    item.insert(QStringLiteral("fault"), QStringLiteral("close"));
    return *this;
}

rule& rule::reset()
{
    item.insert(QStringLiteral("fault"), QStringLiteral("reset"));
    return *this;
}

rule& rule::drip(int bytes, int every_ms)
{
    item.insert(QStringLiteral("drip"), QJsonObject{{QStringLiteral("bytes"), bytes}, {QStringLiteral("every_ms"), every_ms}});
    return *this;
}

rule& rule::bytes(const QByteArray& body, const QString& content_type)
{
    item.insert(QStringLiteral("body_base64"), QString::fromLatin1(body.toBase64()));
    if (!content_type.isEmpty())
        item.insert(QStringLiteral("content_type"), content_type);
    return *this;
}

rule& rule::body_size(qint64 size)
{
    item.insert(QStringLiteral("body_size"), size);
    return *this;
}

rule& rule::content_length(qint64 declared)
{
    item.insert(QStringLiteral("content_length"), declared);
    return *this;
}

rule& rule::no_length()
{
    item.insert(QStringLiteral("no_length"), true);
    return *this;
}

rule& rule::packed()
{
    item.insert(QStringLiteral("packed"), true);
    return *this;
}

rule& rule::mark_after(qint64 bytes)
{
    item.insert(QStringLiteral("mark_after"), bytes);
    return *this;
}

raw_script& raw_script::write(const QByteArray& bytes)
{
    steps.append(bytes_step("write", bytes));
    return *this;
}

raw_script& raw_script::drip(const QByteArray& bytes, int piece, int every_ms)
{
    QJsonObject step = bytes_step("write", bytes);
    step.insert(QStringLiteral("drip"), QJsonObject{{QStringLiteral("bytes"), piece}, {QStringLiteral("every_ms"), every_ms}});
    steps.append(step);
    return *this;
}

raw_script& raw_script::wait(int ms)
{
    steps.append(QJsonObject{{QStringLiteral("wait_ms"), ms}});
    return *this;
}

raw_script& raw_script::expect(const QByteArray& bytes, int within_ms)
{
    QJsonObject step = bytes_step("expect", bytes);
    if (within_ms > 0)
        step.insert(QStringLiteral("within_ms"), within_ms);
    steps.append(step);
    return *this;
}

raw_script& raw_script::close()
{
    steps.append(QJsonObject{{QStringLiteral("close"), true}});
    return *this;
}

raw_script& raw_script::reset()
{
    steps.append(QJsonObject{{QStringLiteral("reset"), true}});
    return *this;
}

raw_script& raw_script::hold()
{
    steps.append(QJsonObject{{QStringLiteral("hold"), true}});
    return *this;
}

raw_script& raw_script::count(int n)
{
    connections = n;
    return *this;
}

QJsonObject raw_script::json() const
{
    return {{QStringLiteral("steps"), steps}, {QStringLiteral("count"), connections}};
}

QByteArray raw_reply::head() const
{
    const int end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : bytes.left(end + 4);
}

QByteArray raw_reply::body() const
{
    const int end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : bytes.mid(end + 4);
}

raw_reply raw_exchange(int port, const QByteArray& request, int read_ms)
{
    raw_reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return reply;
    }
    QElapsedTimer clock;
    clock.start();
    reply.end = raw_reply::ending::open;
    for (;;) {
        const qint64 left = read_ms - clock.elapsed();
        if (left <= 0)
            break;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[64 * 1024];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            reply.bytes.append(buffer, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        reply.end = n == 0 ? raw_reply::ending::closed
                           : errno == ECONNRESET ? raw_reply::ending::reset : raw_reply::ending::failed;
        break;
    }
    ::close(fd);
    return reply;
}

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
    const bool done = openssl.waitForStarted(process_deadline_ms) && openssl.waitForFinished(process_deadline_ms);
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

QString logged_request::header(const QString& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QString();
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
    bound_raw_port = 0;
    const QString data = data_dir.isEmpty() ? QStringLiteral(VELUNAR_TEST_DATA_DIR) : data_dir;
    process.setProgram(QStringLiteral(VELUNAR_TESTSERVER_PATH));
    QStringList arguments{QStringLiteral("--host"), host, QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--data"), data};
    // The server ends with the thread that starts it: tied only when that is the main
    // thread, which lives as long as this process (a killed test leaves no server).
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        arguments << QStringLiteral("--parent-pid") << QString::number(QCoreApplication::applicationPid());
    process.setArguments(arguments + extra_args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(timeout_ms)) {
        error = process.errorString();
        return false;
    }

    const QRegularExpression listening(QStringLiteral("^listening on %1:(\\d+)$").arg(QRegularExpression::escape(host)));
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
    return QUrl(QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(bound_port));
}

QString test_server::address() const
{
    return base_url().toString();
}

QString test_server::host_port() const
{
    return QStringLiteral("%1:%2").arg(host).arg(bound_port);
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

bool test_server::set_unavailable_cameras(const QJsonArray& entries)
{
    const http_result r =
        post(QStringLiteral("/_control/unavailable_cameras"), QJsonDocument(entries).toJson(QJsonDocument::Compact),
             "application/json");
    if (r.status != 200)
        error = r.json().value(QStringLiteral("error")).toString();
    return r.status == 200;
}

bool test_server::set_schemas(const QString& login, const QJsonArray& schemas)
{
    const QJsonObject body{{QStringLiteral("login"), login}, {QStringLiteral("schemas"), schemas}};
    const http_result r = post(QStringLiteral("/_control/schemas"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                               "application/json");
    if (r.status != 200)
        error = r.json().value(QStringLiteral("error")).toString();
    return r.status == 200;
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
        for (const QJsonValue& p : o.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject part = p.toObject();
            entry.parts.append(form_part{part.value(QStringLiteral("name")).toString(),
                                         part.value(QStringLiteral("disposition")).toString(),
                                         part.value(QStringLiteral("content_type")).toString(),
                                         QByteArray::fromBase64(part.value(QStringLiteral("body_base64")).toString().toLatin1())});
        }
        out.append(entry);
    }
    return out;
}

int test_server::raw_port()
{
    if (bound_raw_port == 0)
        bound_raw_port = get(QStringLiteral("/_control/raw")).json().value(QStringLiteral("port")).toInt();
    return bound_raw_port;
}

int test_server::hanging_port()
{
    return get(QStringLiteral("/_control/raw")).json().value(QStringLiteral("hanging_port")).toInt();
}

bool test_server::add_raw_script(const raw_script& script)
{
    const http_result r = post(QStringLiteral("/_control/raw/script"),
                               QJsonDocument(script.json()).toJson(QJsonDocument::Compact), "application/json");
    if (r.status != 200)
        error = QString::fromUtf8(r.body);
    return r.status == 200;
}

QList<raw_connection> test_server::raw_connections()
{
    QList<raw_connection> out;
    const http_result r = get(QStringLiteral("/_control/raw"));
    for (const QJsonValue& v : r.json().value(QStringLiteral("connections")).toArray()) {
        const QJsonObject o = v.toObject();
        raw_connection c;
        c.id = o.value(QStringLiteral("id")).toInt();
        c.script = o.value(QStringLiteral("script")).toInt();
        c.received = QByteArray::fromBase64(o.value(QStringLiteral("received")).toString().toLatin1());
        c.truncated = o.value(QStringLiteral("truncated")).toBool();
        c.open = o.value(QStringLiteral("open")).toBool();
        c.peer_closed = o.value(QStringLiteral("peer_closed")).toBool();
        c.end = o.value(QStringLiteral("end")).toString();
        out.append(c);
    }
    return out;
}

QList<shaped_answer> test_server::shaped_answers()
{
    QList<shaped_answer> out;
    const http_result r = get(QStringLiteral("/_control/shaped"));
    for (const QJsonValue& v : r.json().value(QStringLiteral("answers")).toArray()) {
        const QJsonObject o = v.toObject();
        shaped_answer a;
        a.path = o.value(QStringLiteral("path")).toString();
        a.size = qint64(o.value(QStringLiteral("size")).toDouble());
        a.sent = qint64(o.value(QStringLiteral("sent")).toDouble());
        a.ended = o.value(QStringLiteral("ended")).toBool();
        a.complete = o.value(QStringLiteral("complete")).toBool();
        a.started_ms = qint64(o.value(QStringLiteral("started_ms")).toDouble());
        a.mark_ms = qint64(o.value(QStringLiteral("mark_ms")).toDouble());
        a.ended_ms = qint64(o.value(QStringLiteral("ended_ms")).toDouble());
        out.append(a);
    }
    return out;
}

QString sip_datagram::header(const QString& name) const
{
    const QString head = text.section(QStringLiteral("\r\n\r\n"), 0, 0);
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(QLatin1Char(':'));
        if (colon > 0 && lines.at(i).left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines.at(i).mid(colon + 1).trimmed();
    }
    return QString();
}

int test_server::sip_port()
{
    return get(QStringLiteral("/_control/sip")).json().value(QStringLiteral("port")).toInt();
}

bool test_server::sip_account(const QString& login, const QString& password, const QStringList& other_bindings)
{
    QJsonObject body{{QStringLiteral("login"), login}, {QStringLiteral("password"), password}};
    if (!other_bindings.isEmpty())
        body.insert(QStringLiteral("other_bindings"), QJsonArray::fromStringList(other_bindings));
    return post(QStringLiteral("/_control/sip/account"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                "application/json")
               .status
           == 200;
}

bool test_server::sip_rule(const QString& method, int status, int count)
{
    QJsonObject body{{QStringLiteral("method"), method}, {QStringLiteral("count"), count}};
    if (status == 0)
        body.insert(QStringLiteral("silent"), true);
    else
        body.insert(QStringLiteral("status"), status);
    const http_result r = post(QStringLiteral("/_control/sip/rule"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                               "application/json");
    if (r.status != 200)
        error = QString::fromUtf8(r.body);
    return r.status == 200;
}

QList<sip_datagram> test_server::sip_datagrams()
{
    QList<sip_datagram> out;
    for (const QJsonValue& v : get(QStringLiteral("/_control/sip")).json().value(QStringLiteral("messages")).toArray()) {
        const QJsonObject o = v.toObject();
        sip_datagram d;
        d.seq = o.value(QStringLiteral("seq")).toInt();
        d.from = o.value(QStringLiteral("from")).toString();
        d.method = o.value(QStringLiteral("method")).toString();
        d.status = o.value(QStringLiteral("status")).toInt();
        d.text = o.value(QStringLiteral("text")).toString();
        out.append(d);
    }
    return out;
}

bool test_server::sip_clear()
{
    return post(QStringLiteral("/_control/sip/clear"), QByteArray(), "application/json").status == 200;
}

bool test_server::sip_restart(int seconds)
{
    const QJsonObject body{{QStringLiteral("seconds"), seconds}};
    return post(QStringLiteral("/_control/sip/restart"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                "application/json")
               .status
           == 200;
}

bool test_server::clear_raw()
{
    return post(QStringLiteral("/_control/raw/clear"), QByteArray(), "application/json").status == 200;
}

int test_server::events_push(const QByteArray& bytes)
{
    const QJsonObject body{{QStringLiteral("data_base64"), QString::fromLatin1(bytes.toBase64())}};
    const http_result r = post(QStringLiteral("/_control/events/push"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                               "application/json");
    return r.status == 200 ? r.json().value(QStringLiteral("streams")).toInt() : -1;
}

bool test_server::events_mode(bool chunked, int status, bool hold)
{
    const QJsonObject body{
        {QStringLiteral("chunked"), chunked}, {QStringLiteral("status"), status}, {QStringLiteral("hold"), hold}};
    return post(QStringLiteral("/_control/events/mode"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                "application/json")
               .status
           == 200;
}

int test_server::events_close()
{
    const http_result r = post(QStringLiteral("/_control/events/close"), QByteArray(), "application/json");
    return r.status == 200 ? r.json().value(QStringLiteral("closed")).toInt() : -1;
}

int test_server::events_open()
{
    return get(QStringLiteral("/_control/events")).json().value(QStringLiteral("open")).toInt();
}

QString test_server::login(const QString& user, const QString& password)
{
    const QByteArray body = "Login=" + QUrl::toPercentEncoding(user) + "&Password=" + QUrl::toPercentEncoding(password);
    return post(QStringLiteral("/api/login"), body).json().value(QStringLiteral("SessionID")).toString();
}

} // namespace testsupport
