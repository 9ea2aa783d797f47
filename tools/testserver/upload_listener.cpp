#include "upload_listener.h"

#include "http_json.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace testserver {

namespace {

// A request head longer than this ends the connection unanswered.
constexpr size_t max_head = 64 * 1024;
// Every blocking call of a connection looks at the stop flag this often.
constexpr int step_ms = 100;
// A small receive buffer, so that a connection that is no longer read stalls its
// client soon.
constexpr int receive_buffer = 1024;
// Connections recorded at most; older ones are forgotten.
constexpr size_t max_upload_records = 1000;

// One connection's reads and writes, plain or through TLS.
struct channel {
    int fd = -1;
    SSL* ssl = nullptr;

    // > 0 bytes read, 0 closed, -1 nothing yet (try again), -2 failed
    int read(char* buffer, int size)
    {
        if (ssl) {
            const int n = SSL_read(ssl, buffer, size);
            if (n > 0)
                return n;
            const int e = SSL_get_error(ssl, n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                return -1;
            return e == SSL_ERROR_ZERO_RETURN ? 0 : -2;
        }
        const ssize_t n = ::recv(fd, buffer, size_t(size), 0);
        if (n > 0)
            return int(n);
        if (n == 0)
            return 0;
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -1 : -2;
    }

    bool write(const std::string& bytes)
    {
        if (ssl)
            return bytes.empty() || SSL_write(ssl, bytes.data(), int(bytes.size())) > 0;
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
};

size_t head_end(const std::string& bytes)
{
    const size_t lf = bytes.find("\n\n");
    const size_t crlf = bytes.find("\r\n\r\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf + 4 <= lf + 2))
        return crlf + 4;
    return lf == std::string::npos ? std::string::npos : lf + 2;
}

} // namespace

upload_listener::~upload_listener()
{
    stop();
}

void upload_listener::stop()
{
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    std::list<std::thread> finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        finished.swap(servers);
    }
    for (auto& t : finished)
        t.join();
    if (listen_fd >= 0)
        ::close(listen_fd);
    listen_fd = -1;
    if (context)
        SSL_CTX_free(context);
    context = nullptr;
    port = 0;
    stopping = false;
}

int upload_listener::start(const QJsonObject& request, std::string& error)
{
    stop();
    {
        std::lock_guard<std::mutex> guard(lock);
        records.clear();
    }
    SSL_CTX* tls = nullptr;
    if (request.value(QStringLiteral("tls")).toBool()) {
        tls = SSL_CTX_new(TLS_server_method());
        const std::string cert = request.value(QStringLiteral("cert")).toString().toStdString();
        const std::string key = request.value(QStringLiteral("key")).toString().toStdString();
        if (!tls || SSL_CTX_use_certificate_chain_file(tls, cert.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(tls, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            if (tls)
                SSL_CTX_free(tls);
            error = "cannot use the certificate or key";
            return -1;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    socklen_t length = sizeof address;
    if (fd < 0 || ::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (tls)
            SSL_CTX_free(tls);
        error = "cannot bind";
        return -1;
    }
    listen_fd = fd;
    context = tls;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this, fd, tls] { accept_loop(fd, tls); });
    return port;
}

void upload_listener::accept_loop(int fd, SSL_CTX* tls)
{
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, step_ms) <= 0)
            continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        auto c = std::make_shared<connection>();
        std::lock_guard<std::mutex> guard(lock);
        c->id = next_id++;
        records.push_back(c);
        while (records.size() > max_upload_records)
            records.pop_front();
        servers.emplace_back([this, client, tls, c, m = current] { serve(client, tls, c, m); });
    }
}

void upload_listener::serve(int fd, SSL_CTX* tls, const std::shared_ptr<connection>& c, mode m)
{
    timeval timeout{0, step_ms * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    channel ch;
    ch.fd = fd;
    auto finish = [&] {
        if (ch.ssl) {
            SSL_shutdown(ch.ssl);
            SSL_free(ch.ssl);
        }
        ::close(fd);
        c->open = false;
    };
    auto hold = [&] {
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    };

    if (tls) {
        ch.ssl = SSL_new(tls);
        SSL_set_fd(ch.ssl, fd);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            const int r = SSL_accept(ch.ssl);
            if (r == 1)
                break;
            const int e = SSL_get_error(ch.ssl, r);
            if (stopping || std::chrono::steady_clock::now() > deadline
                || (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)) {
                ERR_clear_error();
                SSL_free(ch.ssl);
                ch.ssl = nullptr;
                finish();
                return;
            }
        }
    }

    std::string bytes;
    size_t end = std::string::npos;
    char buffer[16384];
    while (!stopping && end == std::string::npos && bytes.size() < max_head) {
        const int n = ch.read(buffer, sizeof buffer);
        if (n == -1)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
        end = head_end(bytes);
    }
    if (end == std::string::npos) {
        finish();
        return;
    }
    std::FILE* file = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        c->head = bytes.substr(0, end);
        if (!m.folder.empty())
            c->body_file = m.folder + "/upload_" + std::to_string(c->id) + ".bin";
    }
    if (m.close) {
        finish();
        return;
    }
    if (m.silent || !ch.write(m.answer) || !m.read_body) {
        hold();
        finish();
        return;
    }
    if (!c->body_file.empty())
        file = std::fopen(c->body_file.c_str(), "wb");
    auto store = [&](const char* data, size_t size) {
        if (file) {
            std::fwrite(data, 1, size, file);
            std::fflush(file);
        }
        c->body_size += static_cast<long long>(size);
    };
    store(bytes.data() + end, bytes.size() - end);
    while (!stopping) {
        const int n = ch.read(buffer, sizeof buffer);
        if (n == -1)
            continue;
        if (n <= 0)
            break;
        store(buffer, size_t(n));
    }
    if (file)
        std::fclose(file);
    finish();
}

QJsonObject upload_listener::report() const
{
    std::lock_guard<std::mutex> guard(lock);
    QJsonArray connections;
    for (const auto& c : records) {
        connections.append(QJsonObject{
            {QStringLiteral("id"), c->id},
            {QStringLiteral("head"), QString::fromStdString(c->head)},
            {QStringLiteral("body_file"), QString::fromStdString(c->body_file)},
            {QStringLiteral("body_size"), double(c->body_size.load())},
            {QStringLiteral("open"), c->open.load()},
        });
    }
    return QJsonObject{{QStringLiteral("port"), port}, {QStringLiteral("connections"), connections}};
}

void upload_listener::add_routes(httplib::Server& http)
{
    auto refuse = [](httplib::Response& res, const QString& text) {
        send_json(res, QJsonObject{{QStringLiteral("error"), text}}, 400);
    };
    http.Post("/_control/upload/start", [this, refuse](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        std::string error;
        const int bound = start(o, error);
        if (bound < 0)
            return refuse(res, QString::fromStdString(error));
        send_json(res, QJsonObject{{QStringLiteral("port"), bound}});
    });
    http.Post("/_control/upload/mode", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        mode m;
        if (o.contains(QStringLiteral("answer")))
            m.answer = o.value(QStringLiteral("answer")).toString().toStdString();
        m.silent = o.value(QStringLiteral("silent")).toBool();
        m.read_body = o.value(QStringLiteral("read_body")).toBool(true);
        m.close = o.value(QStringLiteral("close")).toBool();
        m.folder = o.value(QStringLiteral("folder")).toString().toStdString();
        std::lock_guard<std::mutex> guard(lock);
        current = m;
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Get("/_control/upload", [this](const httplib::Request&, httplib::Response& res) { send_json(res, report()); });
}

} // namespace testserver
