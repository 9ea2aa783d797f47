#include "sip_relay.h"

#include "http_json.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace testserver {

namespace {

const char* const realm = "velunar-test";
const char* const nonce = "5f3c1a9e7d2b4c60";
constexpr int default_expires = 3600;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string md5_hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Full header names for the compact forms.
std::string full_name(const std::string& name)
{
    static const std::map<std::string, std::string> compact{{"v", "via"},     {"f", "from"},
                                                            {"t", "to"},      {"m", "contact"},
                                                            {"i", "call-id"}, {"l", "content-length"},
                                                            {"c", "content-type"}};
    const std::string key = lower(name);
    const auto found = compact.find(key);
    return found == compact.end() ? key : found->second;
}

struct message {
    std::string start;
    std::vector<std::pair<std::string, std::string>> headers; // lower-case full name, value
    std::string body;
    bool request = false;
    std::string method;
    std::string uri;
    int status = 0;

    std::string header(const std::string& name) const
    {
        for (const auto& h : headers) {
            if (h.first == name)
                return h.second;
        }
        return std::string();
    }
    std::vector<std::string> all(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const auto& h : headers) {
            if (h.first == name)
                out.push_back(h.second);
        }
        return out;
    }
    std::string text() const
    {
        std::string out = start + "\r\n";
        for (const auto& h : headers)
            out += h.first + ": " + h.second + "\r\n";
        return out + "\r\n" + body;
    }
};

bool parse(const std::string& datagram, message& out)
{
    const size_t end = datagram.find("\r\n\r\n");
    const std::string head = datagram.substr(0, end);
    out.body = end == std::string::npos ? std::string() : datagram.substr(end + 4);
    size_t at = 0;
    bool first = true;
    while (at <= head.size()) {
        size_t next = head.find("\r\n", at);
        if (next == std::string::npos)
            next = head.size();
        const std::string line = head.substr(at, next - at);
        at = next + 2;
        if (first) {
            out.start = line;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        const std::string name = full_name(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        // Several Vias in one line become one header each, in order.
        if (name == "via") {
            size_t from = 0;
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string::npos)
                    comma = value.size();
                out.headers.emplace_back(name, trim(value.substr(from, comma - from)));
                from = comma + 1;
            }
        } else {
            out.headers.emplace_back(name, value);
        }
    }
    if (out.start.rfind("SIP/2.0 ", 0) == 0) {
        out.status = std::atoi(out.start.c_str() + 8);
        return out.status >= 100 && out.status <= 699;
    }
    const size_t space = out.start.find(' ');
    const size_t second = out.start.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos)
        return false;
    out.request = true;
    out.method = out.start.substr(0, space);
    out.uri = out.start.substr(space + 1, second - space - 1);
    return true;
}

// The user part of a SIP URI (inside angle brackets when they are there).
std::string uri_user(const std::string& value)
{
    std::string uri = value;
    const size_t open = uri.find('<');
    if (open != std::string::npos) {
        const size_t close = uri.find('>', open);
        uri = uri.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    const size_t scheme = uri.find(':');
    const size_t at = uri.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme)
        return std::string();
    return uri.substr(scheme + 1, at - scheme - 1);
}

// A parameter of a header value (";name=value"), empty when missing.
std::string param(const std::string& value, const std::string& name)
{
    const std::string key = ";" + name + "=";
    const size_t at = lower(value).find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + key.size();
    const size_t end = value.find_first_of(";,>", from);
    return value.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The items of a Digest header: name -> value without quotes.
std::map<std::string, std::string> digest_items(const std::string& value)
{
    std::map<std::string, std::string> items;
    if (lower(value).rfind("digest ", 0) != 0)
        return items;
    size_t at = 7;
    while (at < value.size()) {
        const size_t eq = value.find('=', at);
        if (eq == std::string::npos)
            break;
        const std::string name = lower(trim(value.substr(at, eq - at)));
        size_t end;
        std::string item;
        if (eq + 1 < value.size() && value[eq + 1] == '"') {
            end = value.find('"', eq + 2);
            if (end == std::string::npos)
                break;
            item = value.substr(eq + 2, end - eq - 2);
            end = value.find(',', end);
        } else {
            end = value.find(',', eq + 1);
            item = trim(value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
        }
        items[name] = item;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return items;
}

bool digest_valid(const std::map<std::string, std::string>& items, const std::string& method,
                  const std::string& login, const std::string& password)
{
    const auto item = [&items](const char* name) {
        const auto found = items.find(name);
        return found == items.end() ? std::string() : found->second;
    };
    if (item("username") != login || item("realm") != realm || item("nonce") != nonce)
        return false;
    const std::string ha1 = md5_hex(login + ":" + realm + ":" + password);
    const std::string ha2 = md5_hex(method + ":" + item("uri"));
    const std::string qop = item("qop");
    const std::string expected = qop.empty()
                                     ? md5_hex(ha1 + ":" + nonce + ":" + ha2)
                                     : md5_hex(ha1 + ":" + nonce + ":" + item("nc") + ":" + item("cnonce") + ":"
                                               + qop + ":" + ha2);
    return item("response") == expected;
}

std::string reason_of(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 480: return "Temporarily Unavailable";
    case 486: return "Busy Here";
    case 500: return "Server Internal Error";
    case 503: return "Service Unavailable";
    case 603: return "Decline";
    default: return "Forced";
    }
}

// A response to a request, the relay's own: Vias, From, To (tagged), Call-ID, CSeq.
message answer_of(const message& request, int status, const std::string& ip, int port)
{
    message out;
    out.start = "SIP/2.0 " + std::to_string(status) + " " + reason_of(status);
    bool top = true;
    for (const std::string& via : request.all("via")) {
        std::string value = via;
        if (top) {
            // received and rport as a server reports them to the sender
            const size_t rport = value.find(";rport");
            if (rport != std::string::npos && (rport + 6 == value.size() || value[rport + 6] == ';'))
                value.insert(rport + 6, "=" + std::to_string(port));
            value += ";received=" + ip;
            top = false;
        }
        out.headers.emplace_back("via", value);
    }
    out.headers.emplace_back("from", request.header("from"));
    std::string to = request.header("to");
    if (param(to, "tag").empty())
        to += ";tag=relay" + md5_hex(request.header("call-id")).substr(0, 8);
    out.headers.emplace_back("to", to);
    out.headers.emplace_back("call-id", request.header("call-id"));
    out.headers.emplace_back("cseq", request.header("cseq"));
    return out;
}

void finish(message& m)
{
    m.headers.emplace_back("content-length", std::to_string(m.body.size()));
}

} // namespace

sip_relay::~sip_relay()
{
    stop();
}

bool sip_relay::bind(const std::string& address, int port)
{
    host = address;
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address == "localhost" ? "127.0.0.1" : address.c_str(), &local.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    bound_port = ntohs(local.sin_port);
    return true;
}

void sip_relay::start()
{
    if (fd >= 0 && !worker.joinable())
        worker = std::thread([this] { loop(); });
}

void sip_relay::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void sip_relay::loop()
{
    std::vector<char> buffer(max_datagram);
    while (!stopping) {
        pause_if_asked();
        if (fd < 0)
            continue;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0)
            continue;
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        handle(std::string(buffer.data(), static_cast<size_t>(got)), ip, ntohs(from.sin_port));
    }
}

void sip_relay::send_to(const std::string& bytes, const std::string& ip, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1)
        return;
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void sip_relay::handle(const std::string& datagram, const std::string& ip, int port)
{
    message m;
    const bool parsed = parse(datagram, m);
    std::unique_lock<std::mutex> guard(lock);
    QJsonObject entry{{QStringLiteral("seq"), next_seq++},
                      {QStringLiteral("from"), QString::fromStdString(ip + ":" + std::to_string(port))},
                      {QStringLiteral("text"), QString::fromStdString(datagram)}};
    if (parsed && m.request)
        entry.insert(QStringLiteral("method"), QString::fromStdString(m.method));
    else if (parsed)
        entry.insert(QStringLiteral("status"), m.status);
    logged.push_back(entry);
    while (logged.size() > max_logged)
        logged.pop_front();
    if (!parsed || (m.request && m.all("via").empty()))
        return;

    if (!m.request) {
        // An answer to a relayed request: the top Via is the relay's; the next one
        // names where it goes (received and rport first).
        const std::vector<std::string> vias = m.all("via");
        if (vias.size() < 2)
            return;
        bool removed = false;
        message out;
        out.start = m.start;
        out.body = m.body;
        for (const auto& h : m.headers) {
            if (h.first == "via" && !removed) {
                removed = true;
                continue;
            }
            out.headers.push_back(h);
        }
        const std::string& next = vias.at(1);
        std::string to_ip = param(next, "received");
        std::string rport = param(next, "rport");
        std::string sent_by = next.substr(next.find(' ') == std::string::npos ? 0 : next.find(' ') + 1);
        sent_by = sent_by.substr(0, sent_by.find(';'));
        const size_t colon = sent_by.find(':');
        if (to_ip.empty())
            to_ip = sent_by.substr(0, colon);
        int to_port = 5060;
        if (!rport.empty())
            to_port = std::atoi(rport.c_str());
        else if (colon != std::string::npos)
            to_port = std::atoi(sent_by.c_str() + colon + 1);
        guard.unlock();
        send_to(out.text(), to_ip, to_port);
        return;
    }

    const bool is_ack = m.method == "ACK";
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (lower(it->method) != lower(m.method))
            continue;
        const rule forced = *it;
        if (it->count > 0 && --it->count == 0)
            rules.erase(it);
        guard.unlock();
        if (!forced.silent && !is_ack) {
            message out = answer_of(m, forced.status, ip, port);
            finish(out);
            send_to(out.text(), ip, port);
        }
        return;
    }

    if (m.method == "REGISTER") {
        const std::string login = uri_user(m.header("to"));
        const auto account = accounts.find(login);
        if (account == accounts.end()) {
            guard.unlock();
            message out = answer_of(m, 404, ip, port);
            finish(out);
            send_to(out.text(), ip, port);
            return;
        }
        if (!digest_valid(digest_items(m.header("authorization")), m.method, login, account->second)) {
            guard.unlock();
            message out = answer_of(m, 401, ip, port);
            out.headers.emplace_back("www-authenticate", std::string("Digest realm=\"") + realm + "\", nonce=\"" + nonce
                                                             + "\", algorithm=MD5");
            finish(out);
            send_to(out.text(), ip, port);
            return;
        }
        const std::string contact = m.header("contact");
        std::string expires = param(contact, "expires");
        if (expires.empty())
            expires = m.header("expires");
        const int seconds = expires.empty() ? default_expires : std::atoi(expires.c_str());
        message out = answer_of(m, 200, ip, port);
        if (seconds <= 0 || contact.empty()) {
            bindings.erase(login);
        } else {
            bindings[login] = binding{ip, port, contact};
            const auto others = other_bindings.find(login);
            out.headers.emplace_back("contact", contact
                                                    + (param(contact, "expires").empty()
                                                           ? ";expires=" + std::to_string(seconds)
                                                           : std::string())
                                                    + (others == other_bindings.end() ? std::string()
                                                                                      : ", " + others->second));
        }
        out.headers.emplace_back("expires", std::to_string(std::max(seconds, 0)));
        guard.unlock();
        finish(out);
        send_to(out.text(), ip, port);
        return;
    }

    const auto target = bindings.find(uri_user(m.uri));
    if (target == bindings.end()) {
        guard.unlock();
        if (!is_ack) {
            message out = answer_of(m, 404, ip, port);
            finish(out);
            send_to(out.text(), ip, port);
        }
        return;
    }
    const binding to = target->second;
    guard.unlock();
    // Relayed under a Via of the relay's own; its branch follows the sender's, so a
    // CANCEL or an ACK gets the branch of its INVITE.
    message out;
    out.start = m.start;
    out.body = m.body;
    const std::string sender_branch = param(m.all("via").front(), "branch");
    out.headers.emplace_back("via", "SIP/2.0/UDP " + host + ":" + std::to_string(bound_port)
                                        + ";branch=z9hG4bK" + md5_hex(sender_branch).substr(0, 16));
    bool top = true;
    for (const auto& h : m.headers) {
        if (h.first == "via" && top) {
            std::string value = h.second;
            const size_t rport = value.find(";rport");
            if (rport != std::string::npos && (rport + 6 == value.size() || value[rport + 6] == ';'))
                value.insert(rport + 6, "=" + std::to_string(port));
            value += ";received=" + ip;
            out.headers.emplace_back("via", value);
            top = false;
            continue;
        }
        out.headers.push_back(h);
    }
    send_to(out.text(), to.address, to.port);
}

QJsonObject sip_relay::report() const
{
    std::lock_guard<std::mutex> guard(lock);
    QJsonArray messages;
    for (const QJsonObject& m : logged)
        messages.append(m);
    QJsonObject bound;
    for (const auto& b : bindings)
        bound.insert(QString::fromStdString(b.first), QString::fromStdString(b.second.address + ":"
                                                                              + std::to_string(b.second.port)));
    return QJsonObject{{QStringLiteral("port"), bound_port},
                       {QStringLiteral("messages"), messages},
                       {QStringLiteral("bindings"), bound}};
}

void sip_relay::add_routes(httplib::Server& http)
{
    add_restart_route(http);
    http.Get("/_control/sip", [this](const httplib::Request&, httplib::Response& res) { send_json(res, report()); });
    http.Post("/_control/sip/account", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString login = body.value(QStringLiteral("login")).toString();
        if (login.isEmpty() || !body.value(QStringLiteral("password")).isString()) {
            send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("login and password needed")}}, 400);
            return;
        }
        std::string others;
        for (const QJsonValue& other : body.value(QStringLiteral("other_bindings")).toArray())
            others += (others.empty() ? "" : ", ") + other.toString().toStdString();
        std::lock_guard<std::mutex> guard(lock);
        accounts[login.toStdString()] = body.value(QStringLiteral("password")).toString().toStdString();
        if (others.empty())
            other_bindings.erase(login.toStdString());
        else
            other_bindings[login.toStdString()] = others;
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Post("/_control/sip/rule", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        rule r;
        r.method = body.value(QStringLiteral("method")).toString().toStdString();
        r.status = body.value(QStringLiteral("status")).toInt(0);
        r.silent = body.value(QStringLiteral("silent")).toBool(false);
        r.count = body.value(QStringLiteral("count")).toInt(1);
        if (r.method.empty() || r.count < 0 || (!r.silent && (r.status < 100 || r.status > 699))) {
            send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("a method and a status or silent")}},
                      400);
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        rules.push_back(r);
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Post("/_control/sip/clear", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        logged.clear();
        rules.clear();
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
}

} // namespace testserver
