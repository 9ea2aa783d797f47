#include "control.h"

#include "form.h"
#include "http_json.h"
#include "store.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <chrono>
#include <cmath>

namespace testserver {

namespace {

constexpr size_t max_logged_requests = 1000;
constexpr size_t max_logged_bytes = 64 * 1024 * 1024;   // raw bodies kept in the log
constexpr size_t max_rules = 1000;
constexpr int max_delay_ms = 60000;
constexpr int max_forced_body = 1024 * 1024;

// Added by the HTTP library to every request; not sent by the client.
bool is_connection_header(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

QJsonArray pair_array(const std::string& name, const std::string& value)
{
    return QJsonArray{QString::fromStdString(name), QString::fromStdString(value)};
}

void send_failure(httplib::Response& res, const QString& text, int status = 400)
{
    send_json(res, QJsonObject{{QStringLiteral("error"), text}}, status);
}

// Reads an integer item of a rule within [low, high]; false with error set otherwise.
bool read_int(const QJsonObject& o, const char* key, int low, int high, int& out, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble();
    if (!v.isDouble() || d < low || d > high || d != std::floor(d)) {
        error = QStringLiteral("\"%1\" must be an integer from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high);
        return false;
    }
    out = static_cast<int>(d);
    return true;
}

// Builds a rule from its JSON form; false with error set when it is not acceptable.
bool parse_rule(const QJsonObject& o, rule& r, QString& error)
{
    static const QStringList known{QStringLiteral("path"),   QStringLiteral("count"),      QStringLiteral("delay_ms"),
                                   QStringLiteral("status"), QStringLiteral("error_code"), QStringLiteral("error"),
                                   QStringLiteral("malformed"), QStringLiteral("body"), QStringLiteral("content_type")};
    for (const QString& key : o.keys()) {
        if (!known.contains(key)) {
            error = QStringLiteral("unknown rule item \"%1\"").arg(key);
            return false;
        }
    }
    const QString path = o.value(QStringLiteral("path")).toString();
    if (path != QLatin1String("*") && path.compare(QLatin1String("/update"), Qt::CaseInsensitive) != 0
        && !path.startsWith(QLatin1String("/api/"), Qt::CaseInsensitive)) {
        error = QStringLiteral("\"path\" must be \"*\", \"/update\" or a path under \"/api/\"");
        return false;
    }
    r.path = lower_ascii(path.toStdString());
    if (!read_int(o, "count", 0, 1000000, r.remaining, error) || !read_int(o, "delay_ms", 0, max_delay_ms, r.delay_ms, error)
        || !read_int(o, "status", 100, 599, r.status, error))
        return false;
    if (o.contains(QStringLiteral("error_code"))) {
        int code = 0;
        if (!read_int(o, "error_code", -1000000, 1000000, code, error))
            return false;
        r.error_code = code;
    }
    if (o.contains(QStringLiteral("error")) && !o.value(QStringLiteral("error")).isString()) {
        error = QStringLiteral("\"error\" must be a text");
        return false;
    }
    r.error_text = o.value(QStringLiteral("error")).toString(QStringLiteral("Forced error"));
    if (o.contains(QStringLiteral("malformed")) && !o.value(QStringLiteral("malformed")).isBool()) {
        error = QStringLiteral("\"malformed\" must be true or false");
        return false;
    }
    r.malformed = o.value(QStringLiteral("malformed")).toBool();
    if (o.contains(QStringLiteral("body"))) {
        const QJsonValue body = o.value(QStringLiteral("body"));
        if (!body.isString() || body.toString().size() > max_forced_body) {
            error = QStringLiteral("\"body\" must be a text of at most 1 MiB");
            return false;
        }
        r.body = body.toString().toStdString();
    }
    if (o.contains(QStringLiteral("content_type"))) {
        const QJsonValue type = o.value(QStringLiteral("content_type"));
        if (!r.body || !type.isString() || type.toString().isEmpty() || type.toString().size() > 200
            || type.toString().contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")))) {
            error = QStringLiteral("\"content_type\" must be a short one-line text and goes with \"body\"");
            return false;
        }
        r.content_type = type.toString().toStdString();
    }
    if (int(r.malformed) + int(r.error_code.has_value()) + int(r.body.has_value()) > 1) {
        error = QStringLiteral("give only one of \"body\", \"malformed\" and \"error_code\"");
        return false;
    }
    if (!r.answers() && r.delay_ms == 0) {
        error = QStringLiteral("the rule changes nothing");
        return false;
    }
    return true;
}

} // namespace

control::control(store& data)
    : data(data)
{
}

void control::add_routes(httplib::Server& http)
{
    http.Post("/_control/rule", [this](const httplib::Request& req, httplib::Response& res) { add_rule(req, res); });
    http.Post("/_control/expire_sessions", [this](const httplib::Request&, httplib::Response& res) {
        send_json(res, QJsonObject{{QStringLiteral("expired"), data.expire_sessions()}});
    });
    http.Post("/_control/clear_requests", [this](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> guard(lock);
            log.clear();
            log_bytes = 0;
            dropped = 0;
        }
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Post("/_control/reset", [this](const httplib::Request&, httplib::Response& res) {
        std::string error;
        if (!data.reset(error)) {
            send_failure(res, QString::fromStdString(error), 500);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            rules.clear();
            log.clear();
            log_bytes = 0;
            dropped = 0;
        }
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Get("/_control/requests", [this](const httplib::Request&, httplib::Response& res) { list_requests(res); });
    http.Get("/_control/.*", [](const httplib::Request&, httplib::Response& res) {
        send_failure(res, QStringLiteral("unknown control command"), 404);
    });
    http.Post("/_control/.*", [](const httplib::Request&, httplib::Response& res) {
        send_failure(res, QStringLiteral("unknown control command"), 404);
    });
}

void control::add_rule(const httplib::Request& req, httplib::Response& res)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &parse);
    if (!doc.isObject()) {
        send_failure(res, QStringLiteral("the rule must be a JSON object"));
        return;
    }
    rule r;
    QString error;
    if (!parse_rule(doc.object(), r, error)) {
        send_failure(res, error);
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (rules.size() >= max_rules) {
        send_failure(res, QStringLiteral("too many rules; reset first"));
        return;
    }
    r.id = next_rule_id++;
    rules.push_back(r);
    send_json(res, QJsonObject{{QStringLiteral("rule"), r.id}});
}

void control::record(const httplib::Request& req)
{
    QJsonArray headers;
    for (const auto& h : req.headers) {
        if (!is_connection_header(h.first))
            headers.append(pair_array(h.first, h.second));
    }
    QJsonArray pairs;
    for (const form_pair& p : decode_form(req.body))
        pairs.append(pair_array(p.first, p.second));
    // The items of the URL query, decoded like a form, in the order sent.
    QJsonArray query;
    const size_t mark = req.target.find('?');
    if (mark != std::string::npos) {
        for (const form_pair& p : decode_form(std::string_view(req.target).substr(mark + 1)))
            query.append(pair_array(p.first, p.second));
    }

    QJsonObject entry{
        {QStringLiteral("method"), QString::fromStdString(req.method)},
        {QStringLiteral("path"), QString::fromStdString(req.path)},
        {QStringLiteral("target"), QString::fromStdString(req.target)},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromStdString(req.body)},
        {QStringLiteral("pairs"), pairs},
        {QStringLiteral("query"), query},
    };
    std::lock_guard<std::mutex> guard(lock);
    entry.insert(QStringLiteral("seq"), next_seq++);
    log.push_back({entry, req.body.size()});
    log_bytes += req.body.size();
    while (log.size() > max_logged_requests || (log_bytes > max_logged_bytes && log.size() > 1)) {
        log_bytes -= log.front().second;
        log.pop_front();
        ++dropped;
    }
}

void control::list_requests(httplib::Response& res)
{
    QJsonArray entries;
    qint64 lost = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& entry : log)
            entries.append(entry.first);
        lost = dropped;
    }
    send_json(res, QJsonObject{{QStringLiteral("requests"), entries}, {QStringLiteral("dropped"), lost}});
}

bool control::intercept(const httplib::Request& req, const std::string& path, httplib::Response& res)
{
    record(req);
    const std::optional<rule> forced = take_rule(path);
    return forced && apply(*forced, res);
}

std::optional<rule> control::take_rule(const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->path != "*" && it->path != path)
            continue;
        rule taken = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

bool control::apply(const rule& r, httplib::Response& res)
{
    if (r.delay_ms > 0) {
        std::unique_lock<std::mutex> guard(lock);
        if (wake.wait_for(guard, std::chrono::milliseconds(r.delay_ms), [this] { return stopping; })) {
            res.status = 503;
            res.set_content("server stopping", "text/plain");
            return true;
        }
    }
    if (!r.answers())
        return false;
    const int status = r.status != 0 ? r.status : 200;
    if (r.body) {
        res.status = status;
        res.set_content(*r.body, r.content_type.c_str());
    } else if (r.malformed) {
        res.status = status;
        res.set_content("{\"ErrorCode\": 0, \"Result\": [1, ", "application/json");
    } else if (r.error_code) {
        send_json(res, error_reply(*r.error_code, r.error_text), status);
    } else {
        res.status = status;
        res.set_content("HTTP error " + std::to_string(status), "text/plain");
    }
    return true;
}

void control::shutdown()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
}

} // namespace testserver
