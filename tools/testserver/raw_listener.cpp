#include "raw_listener.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>

namespace testserver {

namespace {

using steady = std::chrono::steady_clock;

constexpr size_t max_scripts = 1000;
constexpr int max_steps = 10000;
constexpr size_t max_script_bytes = 16 * 1024 * 1024;   // written by one script
constexpr size_t max_expected_bytes = 64 * 1024;        // of one expect step
constexpr size_t max_recorded_bytes = 16 * 1024 * 1024; // kept of one connection
constexpr size_t max_records = 1000;
constexpr size_t max_open_connections = 256;
constexpr int max_wait_ms = 60000;
constexpr int default_expect_ms = 10000;
constexpr int max_drip_bytes = 1024 * 1024;
constexpr int handshake_timeout_ms = 10000;

void wake(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof(one));
}

// How a step of a connection went.
enum class link_state { ok, woken, broken, missing, no_tls };

// The connection's socket as one script step sees it: reads and records whatever
// arrives while the step writes or waits; a wake-up (stop or clear) ends every wait.
class link
{
public:
    using keep_fn = std::function<void(const char*, size_t)>;

    // With ssl, the bytes go through that TLS session on fd.
    link(int fd, int wake_fd, SSL* ssl, keep_fn keep)
        : fd(fd)
        , wake_fd(wake_fd)
        , ssl(ssl)
        , keep(std::move(keep))
    {
    }

    // The server's side of the TLS handshake, at most handshake_timeout_ms.
    link_state handshake()
    {
        const steady::time_point until = steady::now() + std::chrono::milliseconds(handshake_timeout_ms);
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(ssl);
            if (r == 1)
                return link_state::ok;
            const int e = SSL_get_error(ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                return link_state::broken;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now()).count();
            if (left <= 0)
                return link_state::broken;
            pollfd fds[2] = {{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0}, {wake_fd, POLLIN, 0}};
            if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
                return link_state::broken;
            if (fds[1].revents != 0)
                return link_state::woken;
        }
    }

    // Says goodbye in TLS (close_notify) before the socket is closed.
    void shutdown_tls()
    {
        if (ssl)
            SSL_shutdown(ssl);
    }

    bool peer_closed() const { return eof; }

    link_state write(const std::string& bytes, const drip_pace& drip)
    {
        const size_t piece = drip.bytes > 0 ? static_cast<size_t>(drip.bytes) : std::max<size_t>(bytes.size(), 1);
        for (size_t pos = 0; pos < bytes.size(); pos += piece) {
            if (pos > 0 && drip.bytes > 0) {
                const link_state s = idle(drip.every_ms);
                if (s != link_state::ok)
                    return s;
            }
            const link_state s = send_all(bytes.data() + pos, std::min(piece, bytes.size() - pos));
            if (s != link_state::ok)
                return s;
        }
        return link_state::ok;
    }

    // Reads for ms.
    link_state idle(int ms)
    {
        const steady::time_point until = steady::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now()).count();
            if (left <= 0)
                return link_state::ok;
            const link_state s = pump(static_cast<int>(left), false);
            if (s != link_state::ok)
                return s;
        }
    }

    // Reads until text has come after the end of the last text awaited, at most ms.
    link_state expect(const std::string& text, int ms)
    {
        const steady::time_point until = steady::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = seen.find(text, expected_end);
            if (at != std::string::npos) {
                expected_end = at + text.size();
                return link_state::ok;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now()).count();
            if (left <= 0 || eof)
                return link_state::missing;
            const link_state s = pump(static_cast<int>(left), false);
            if (s != link_state::ok)
                return s;
        }
    }

    // Reads until the client closes its side.
    link_state hold()
    {
        while (!eof) {
            const link_state s = pump(-1, false);
            if (s != link_state::ok)
                return s;
        }
        return link_state::ok;
    }

    // Takes what has arrived already (before the socket is closed).
    void drain()
    {
        if (!eof)
            read_available();
    }

private:
    link_state send_all(const char* data, size_t size)
    {
        while (size > 0) {
            if (ssl) {
                ERR_clear_error();
                const int n = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
                if (n > 0) {
                    data += n;
                    size -= static_cast<size_t>(n);
                    continue;
                }
                const int e = SSL_get_error(ssl, n);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                    return link_state::broken;
                const link_state s = pump(-1, e == SSL_ERROR_WANT_WRITE);
                if (s != link_state::ok)
                    return s;
                continue;
            }
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const link_state s = pump(-1, true);
                if (s != link_state::ok)
                    return s;
                continue;
            }
            return link_state::broken;
        }
        return link_state::ok;
    }

    // One wait for input, room to write (want_write) or a wake-up, at most timeout_ms
    // (-1: no limit).
    link_state pump(int timeout_ms, bool want_write)
    {
        pollfd fds[2] = {{fd, static_cast<short>((eof ? 0 : POLLIN) | (want_write ? POLLOUT : 0)), 0},
                         {wake_fd, POLLIN, 0}};
        const int n = poll(fds, 2, timeout_ms);
        if (n < 0)
            return errno == EINTR ? link_state::ok : link_state::broken;
        if (fds[1].revents != 0)
            return link_state::woken;
        if (fds[0].revents & POLLERR)
            return link_state::broken;
        if (!eof && (fds[0].revents & (POLLIN | POLLHUP)))
            return read_available();
        // Closed both ways with nothing left to read: no step can go on.
        if (eof && (fds[0].revents & POLLHUP))
            return link_state::broken;
        return link_state::ok;
    }

    link_state read_available()
    {
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ssl ? read_tls(buffer, sizeof(buffer)) : ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                keep(buffer, static_cast<size_t>(n));
                if (seen.size() < max_recorded_bytes)
                    seen.append(buffer, std::min(static_cast<size_t>(n), max_recorded_bytes - seen.size()));
                continue;
            }
            if (n == 0) {
                eof = true;
                return link_state::ok;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return link_state::ok;
            return link_state::broken;
        }
    }

    // SSL_read in the manner of recv: bytes, 0 at the end, -1 with errno (EAGAIN
    // when a whole record has not come yet).
    ssize_t read_tls(char* buffer, size_t size)
    {
        ERR_clear_error();
        const int n = SSL_read(ssl, buffer, static_cast<int>(size));
        if (n > 0)
            return n;
        switch (SSL_get_error(ssl, n)) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            errno = EAGAIN;
            return -1;
        default:
            errno = ECONNRESET;
            return -1;
        }
    }

    int fd;
    int wake_fd;
    SSL* ssl;
    keep_fn keep;
    std::string seen;          // received so far (bounded like the record)
    size_t expected_end = 0;   // where the next expect step starts looking
    bool eof = false;
};

// A byte item given as text ("<key>") or as base64 ("<key>_base64"); false with error
// set when both or neither are there, or the base64 is not valid.
bool read_bytes(const QJsonObject& step, const QString& key, std::string& out, QString& error)
{
    const QJsonValue text = step.value(key);
    const QJsonValue encoded = step.value(key + QStringLiteral("_base64"));
    if (text.isUndefined() == encoded.isUndefined()) {
        error = QStringLiteral("give one of \"%1\" and \"%1_base64\"").arg(key);
        return false;
    }
    if (!text.isUndefined()) {
        if (!text.isString()) {
            error = QStringLiteral("\"%1\" must be a text").arg(key);
            return false;
        }
        out = text.toString().toStdString();
        return true;
    }
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!encoded.isString() || !decoded) {
        error = QStringLiteral("\"%1_base64\" must be base64 text").arg(key);
        return false;
    }
    out = decoded.decoded.toStdString();
    return true;
}

bool read_ms(const QJsonObject& step, const QString& key, int low, int& out, QString& error)
{
    const QJsonValue v = step.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || d < low || d > max_wait_ms || d != std::floor(d)) {
        error = QStringLiteral("\"%1\" must be an integer from %2 to %3").arg(key).arg(low).arg(max_wait_ms);
        return false;
    }
    out = static_cast<int>(d);
    return true;
}

bool parse_step(const QJsonObject& o, raw_step& step, QString& error)
{
    const QStringList keys = o.keys();
    const auto only = [&keys, &error](const QStringList& allowed) {
        for (const QString& key : keys) {
            if (!allowed.contains(key)) {
                error = QStringLiteral("unknown step item \"%1\"").arg(key);
                return false;
            }
        }
        return true;
    };
    if (o.contains(QStringLiteral("write")) || o.contains(QStringLiteral("write_base64"))) {
        step.what = raw_step::kind::write;
        if (!only({QStringLiteral("write"), QStringLiteral("write_base64"), QStringLiteral("drip")})
            || !read_bytes(o, QStringLiteral("write"), step.bytes, error))
            return false;
        if (o.contains(QStringLiteral("drip"))) {
            const QJsonObject drip = o.value(QStringLiteral("drip")).toObject();
            const double bytes = drip.value(QStringLiteral("bytes")).toDouble();
            if (drip.size() != 2 || !drip.value(QStringLiteral("bytes")).isDouble() || bytes < 1 || bytes > max_drip_bytes
                || bytes != std::floor(bytes) || !read_ms(drip, QStringLiteral("every_ms"), 1, step.drip.every_ms, error)) {
                error = QStringLiteral("\"drip\" must be {\"bytes\": 1 to %1, \"every_ms\": 1 to %2}")
                            .arg(max_drip_bytes)
                            .arg(max_wait_ms);
                return false;
            }
            step.drip.bytes = static_cast<int>(bytes);
        }
        return true;
    }
    if (o.contains(QStringLiteral("wait_ms"))) {
        step.what = raw_step::kind::wait;
        return only({QStringLiteral("wait_ms")}) && read_ms(o, QStringLiteral("wait_ms"), 0, step.ms, error);
    }
    if (o.contains(QStringLiteral("expect")) || o.contains(QStringLiteral("expect_base64"))) {
        step.what = raw_step::kind::expect;
        step.ms = default_expect_ms;
        if (!only({QStringLiteral("expect"), QStringLiteral("expect_base64"), QStringLiteral("within_ms")})
            || !read_bytes(o, QStringLiteral("expect"), step.bytes, error)
            || (o.contains(QStringLiteral("within_ms")) && !read_ms(o, QStringLiteral("within_ms"), 1, step.ms, error)))
            return false;
        if (step.bytes.empty() || step.bytes.size() > max_expected_bytes) {
            error = QStringLiteral("\"expect\" must hold 1 byte to 64 KiB");
            return false;
        }
        return true;
    }
    for (const auto& end : {std::make_pair("close", raw_step::kind::close), std::make_pair("reset", raw_step::kind::reset),
                            std::make_pair("hold", raw_step::kind::hold)}) {
        const QString key = QLatin1String(end.first);
        if (o.contains(key)) {
            step.what = end.second;
            if (!only({key}) || o.value(key) != QJsonValue(true)) {
                error = QStringLiteral("\"%1\" must be true and alone in its step").arg(key);
                return false;
            }
            return true;
        }
    }
    error = QStringLiteral("a step must write, wait_ms, expect, close, reset or hold");
    return false;
}

QString end_text(link_state s)
{
    switch (s) {
    case link_state::woken:
        return QStringLiteral("stopped");
    case link_state::broken:
        return QStringLiteral("broken");
    case link_state::missing:
        return QStringLiteral("expect failed");
    case link_state::no_tls:
        return QStringLiteral("handshake failed");
    case link_state::ok:
        break;
    }
    return QStringLiteral("closed");
}

} // namespace

bool parse_raw_script(const QJsonObject& o, raw_script& out, QString& error)
{
    for (const QString& key : o.keys()) {
        if (key != QLatin1String("steps") && key != QLatin1String("count")) {
            error = QStringLiteral("unknown script item \"%1\"").arg(key);
            return false;
        }
    }
    const QJsonValue count = o.value(QStringLiteral("count"));
    if (!count.isUndefined()) {
        const double d = count.toDouble();
        if (!count.isDouble() || d < 0 || d > 1000000 || d != std::floor(d)) {
            error = QStringLiteral("\"count\" must be an integer from 0 to 1000000");
            return false;
        }
        out.remaining = static_cast<int>(d);
    }
    const QJsonValue steps = o.value(QStringLiteral("steps"));
    if (!steps.isArray() || steps.toArray().size() > max_steps) {
        error = QStringLiteral("\"steps\" must be an array of at most %1 steps").arg(max_steps);
        return false;
    }
    size_t written = 0;
    for (const QJsonValue& v : steps.toArray()) {
        if (!out.steps.empty()) {
            const raw_step::kind last = out.steps.back().what;
            if (last == raw_step::kind::close || last == raw_step::kind::reset || last == raw_step::kind::hold) {
                error = QStringLiteral("\"close\", \"reset\" and \"hold\" end a script: no step may follow them");
                return false;
            }
        }
        raw_step step;
        if (!v.isObject()) {
            error = QStringLiteral("every step must be a JSON object");
            return false;
        }
        if (!parse_step(v.toObject(), step, error)) {
            error = QStringLiteral("step %1: %2").arg(out.steps.size()).arg(error);
            return false;
        }
        written += step.bytes.size();
        if (written > max_script_bytes) {
            error = QStringLiteral("a script writes at most 16 MiB");
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    return true;
}

// One accepted connection: its record and its socket, shared by its thread and the
// listener (under the listener's lock).
struct raw_listener::connection {
    int id = 0;
    int script = 0;      // 0: none was waiting
    int fd = -1;
    int wake_fd = -1;    // eventfd: readable once the connection must end
    bool open = true;
    bool peer_closed = false;
    std::string received;
    bool truncated = false;
    QString end;
};

raw_listener::~raw_listener()
{
    stop();
    if (listen_fd >= 0)
        close(listen_fd);
    if (stop_fd >= 0)
        close(stop_fd);
    if (tls)
        SSL_CTX_free(tls);
}

bool raw_listener::use_tls(const std::string& cert, const std::string& key)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return false;
    // Writes may go out in part; a peer that just closes ends the stream like a FIN.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return false;
    }
    if (tls)
        SSL_CTX_free(tls);
    tls = ctx;
    return true;
}

bool raw_listener::bind(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "0", &hints, &found) != 0 || !found)
        return false;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 64) == 0;
    freeaddrinfo(found);
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    char service[NI_MAXSERV];
    if (!bound || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0
        || getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, nullptr, 0, service, sizeof(service), NI_NUMERICSERV) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    stop_fd = eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        close(fd);
        return false;
    }
    listen_fd = fd;
    bound_port = std::atoi(service);
    return hanging.bind(host);
}

void raw_listener::start()
{
    if (listen_fd >= 0 && !acceptor.joinable())
        acceptor = std::thread([this] { accept_loop(); });
}

void raw_listener::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return;
        stopping = true;
    }
    if (stop_fd >= 0)
        wake(stop_fd);
    if (acceptor.joinable())
        acceptor.join();
    std::list<std::pair<std::thread, std::shared_ptr<connection>>> running;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& s : servers) {
            if (s.second->open)
                wake(s.second->wake_fd);
        }
        running.swap(servers);
    }
    for (auto& s : running)
        s.first.join();
}

void raw_listener::accept_loop()
{
    for (;;) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            accept_one(fd);
    }
}

void raw_listener::accept_one(int fd)
{
    std::lock_guard<std::mutex> guard(lock);
    reap();
    const int wake_fd = eventfd(0, EFD_CLOEXEC);
    if (stopping || servers.size() >= max_open_connections || wake_fd < 0) {
        if (wake_fd >= 0)
            close(wake_fd);
        close(fd);
        return;
    }
    auto c = std::make_shared<connection>();
    c->id = next_connection_id++;
    c->fd = fd;
    c->wake_fd = wake_fd;
    // Without a script the connection is recorded and held until the client closes it.
    std::vector<raw_step> steps{raw_step{raw_step::kind::hold, {}, 0, {}}};
    if (!scripts.empty()) {
        raw_script& next = scripts.front();
        c->script = next.id;
        steps = next.steps;
        if (next.remaining > 0 && --next.remaining == 0)
            scripts.pop_front();
    }
    records.push_back(c);
    while (records.size() > max_records) {
        records.pop_front();
        ++dropped;
    }
    try {
        servers.emplace_back(std::thread([this, c, steps] { serve(c, steps); }), c);
    } catch (const std::system_error&) {
        c->open = false;
        c->end = QStringLiteral("no thread");
        close(wake_fd);
        close(fd);
    }
}

void raw_listener::reap()
{
    for (auto it = servers.begin(); it != servers.end();) {
        if (it->second->open) {
            ++it;
            continue;
        }
        it->first.join();
        it = servers.erase(it);
    }
}

void raw_listener::serve(const std::shared_ptr<connection>& c, const std::vector<raw_step>& steps)
{
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(tls ? SSL_new(tls) : nullptr, &SSL_free);
    link l(c->fd, c->wake_fd, ssl.get(), [this, c](const char* data, size_t size) {
        std::lock_guard<std::mutex> guard(lock);
        const size_t room = max_recorded_bytes - std::min(max_recorded_bytes, c->received.size());
        c->received.append(data, std::min(size, room));
        c->truncated = c->truncated || size > room;
    });

    link_state state = link_state::ok;
    bool reset = false;
    QString end = QStringLiteral("closed");
    if (tls) {
        if (!ssl || SSL_set_fd(ssl.get(), c->fd) != 1)
            state = link_state::no_tls;
        else if ((state = l.handshake()) == link_state::broken)
            state = link_state::no_tls;
        if (state != link_state::ok)
            end = end_text(state);
    }
    for (const raw_step& step : steps) {
        if (state != link_state::ok)
            break;
        switch (step.what) {
        case raw_step::kind::write:
            state = l.write(step.bytes, step.drip);
            break;
        case raw_step::kind::wait:
            state = l.idle(step.ms);
            break;
        case raw_step::kind::expect:
            state = l.expect(step.bytes, step.ms);
            break;
        case raw_step::kind::hold:
            state = l.hold();
            end = QStringLiteral("peer closed");
            break;
        case raw_step::kind::reset:
            reset = true;
            end = QStringLiteral("reset");
            break;
        case raw_step::kind::close:
            break;
        }
        if (state != link_state::ok) {
            end = end_text(state);
            break;
        }
    }

    if (!ssl || state == link_state::ok)
        l.drain();
    if (!reset && state == link_state::ok)
        l.shutdown_tls();
    if (reset) {
        const linger abort_on_close{1, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
    }
    std::lock_guard<std::mutex> guard(lock);
    close(c->fd);
    close(c->wake_fd);
    c->open = false;
    c->peer_closed = l.peer_closed();
    c->end = end;
}

int raw_listener::add_script(raw_script script)
{
    std::lock_guard<std::mutex> guard(lock);
    if (scripts.size() >= max_scripts)
        return -1;
    script.id = next_script_id++;
    scripts.push_back(std::move(script));
    return scripts.back().id;
}

void raw_listener::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    scripts.clear();
    records.clear();
    dropped = 0;
    for (auto& s : servers) {
        if (s.second->open)
            wake(s.second->wake_fd);
    }
}

QJsonObject raw_listener::report() const
{
    QJsonArray connections;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& c : records) {
        connections.append(QJsonObject{
            {QStringLiteral("id"), c->id},
            {QStringLiteral("script"), c->script},
            {QStringLiteral("received"), QString::fromLatin1(QByteArray::fromStdString(c->received).toBase64())},
            {QStringLiteral("size"), static_cast<qint64>(c->received.size())},
            {QStringLiteral("truncated"), c->truncated},
            {QStringLiteral("open"), c->open},
            {QStringLiteral("peer_closed"), c->peer_closed},
            {QStringLiteral("end"), c->end},
        });
    }
    return QJsonObject{{QStringLiteral("port"), bound_port},
                       {QStringLiteral("hanging_port"), hanging.port()},
                       {QStringLiteral("connections"), connections},
                       {QStringLiteral("dropped"), dropped}};
}

} // namespace testserver
