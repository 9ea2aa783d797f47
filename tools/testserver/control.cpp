#include "control.h"

#include "form.h"
#include "http_json.h"
#include "raw_listener.h"
#include "store.h"
#include "worker_pool.h"

#include <QtCore/QJsonArray>
#include <QtCore/QFileInfo>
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
// Generated bodies and declared lengths: up to 4 GiB, more than any client takes.
constexpr double max_generated_body = 4.0 * 1024 * 1024 * 1024;
constexpr int max_drip_bytes = 1024 * 1024;
constexpr size_t max_form_items = 16;
constexpr int max_unavailable_entries = 100000;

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

// Reads a size item of a rule within [0, max_generated_body]; false with error set otherwise.
bool read_size(const QJsonObject& o, const char* key, std::optional<uint64_t>& out, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble();
    if (!v.isDouble() || d < 0 || d > max_generated_body || d != std::floor(d)) {
        error = QStringLiteral("\"%1\" must be a whole number of bytes from 0 to 4 GiB").arg(QLatin1String(key));
        return false;
    }
    out = static_cast<uint64_t>(d);
    return true;
}

// "form": {"name": "value" or integer, ...}: the items a matching request carries.
bool read_form(const QJsonObject& o, form_pairs& out, QString& error)
{
    const QJsonValue v = o.value(QStringLiteral("form"));
    if (v.isUndefined())
        return true;
    const QJsonObject items = v.toObject();
    if (!v.isObject() || items.isEmpty() || static_cast<size_t>(items.size()) > max_form_items) {
        error = QStringLiteral("\"form\" must be an object of 1 to %1 items").arg(max_form_items);
        return false;
    }
    for (auto it = items.begin(); it != items.end(); ++it) {
        const QJsonValue value = it.value();
        QString text;
        if (value.isString())
            text = value.toString();
        else if (value.isDouble() && value.toDouble() == std::floor(value.toDouble()) && std::abs(value.toDouble()) < 1e15)
            text = QString::number(static_cast<qint64>(value.toDouble()));
        else {
            error = QStringLiteral("\"form\" item \"%1\" must be a text or an integer").arg(it.key());
            return false;
        }
        out.emplace_back(it.key().toStdString(), text.toStdString());
    }
    return true;
}

// "drip": {"bytes": n, "every_ms": t}
bool read_drip(const QJsonObject& o, drip_pace& out, QString& error)
{
    const QJsonValue v = o.value(QStringLiteral("drip"));
    if (v.isUndefined())
        return true;
    const QJsonObject drip = v.toObject();
    const QString wanted = QStringLiteral("\"drip\" must be {\"bytes\": 1 to %1, \"every_ms\": 1 to %2}")
                               .arg(max_drip_bytes)
                               .arg(max_delay_ms);
    if (!v.isObject() || drip.size() != 2 || !drip.contains(QStringLiteral("bytes"))
        || !drip.contains(QStringLiteral("every_ms"))) {
        error = wanted;
        return false;
    }
    QString ignored;
    if (!read_int(drip, "bytes", 1, max_drip_bytes, out.bytes, ignored)
        || !read_int(drip, "every_ms", 1, max_delay_ms, out.every_ms, ignored)) {
        error = wanted;
        return false;
    }
    return true;
}

// "packed": true packs the answer's body with gzip.
bool read_packed(const QJsonObject& o, body_shape& shape, QString& error)
{
    if (!o.contains(QStringLiteral("packed")))
        return true;
    if (o.value(QStringLiteral("packed")) != QJsonValue(true)) {
        error = QStringLiteral("\"packed\" must be true");
        return false;
    }
    shape.packed = true;
    return true;
}

// Builds a rule from its JSON form; false with error set when it is not acceptable.
bool parse_rule(const QJsonObject& o, rule& r, QString& error)
{
    static const QStringList known{QStringLiteral("path"),      QStringLiteral("count"),        QStringLiteral("delay_ms"),
                                   QStringLiteral("status"),    QStringLiteral("error_code"),   QStringLiteral("error"),
                                   QStringLiteral("malformed"), QStringLiteral("body"),         QStringLiteral("content_type"),
                                   QStringLiteral("body_base64"),
                                   QStringLiteral("form"),      QStringLiteral("fault"),        QStringLiteral("drip"),
                                   QStringLiteral("body_size"), QStringLiteral("content_length"), QStringLiteral("no_length"),
                                   QStringLiteral("stall_after"), QStringLiteral("cut_after"), QStringLiteral("headers"),
                                   QStringLiteral("mark_after"), QStringLiteral("packed")};
    for (const QString& key : o.keys()) {
        if (!known.contains(key)) {
            error = QStringLiteral("unknown rule item \"%1\"").arg(key);
            return false;
        }
    }
    const QString path = o.value(QStringLiteral("path")).toString();
    const bool media = path.startsWith(QLatin1String("/media/"), Qt::CaseInsensitive);
    if (path != QLatin1String("*") && (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("/_control"))
                                       || path.size() > 1000)) {
        error = QStringLiteral("\"path\" must be \"*\" or a path starting with \"/\" outside \"/_control\"");
        return false;
    }
    if (!read_size(o, "stall_after", r.stall_after, error) || !read_size(o, "cut_after", r.cut_after, error))
        return false;
    if ((r.stall_after || r.cut_after) && (!media || (r.stall_after && r.cut_after))) {
        error = QStringLiteral("\"stall_after\" or \"cut_after\" (not both) go with a path under \"/media/\"");
        return false;
    }
    r.path = lower_ascii(path.toStdString());
    if (!read_int(o, "count", 0, 1000000, r.remaining, error) || !read_int(o, "delay_ms", 0, max_delay_ms, r.delay_ms, error)
        || !read_int(o, "status", 100, 599, r.status, error) || !read_form(o, r.form, error))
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
    if (o.contains(QStringLiteral("body_base64"))) {
        const QJsonValue encoded = o.value(QStringLiteral("body_base64"));
        const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (o.contains(QStringLiteral("body")) || !encoded.isString() || !decoded
            || decoded.decoded.size() > max_forced_body) {
            error = QStringLiteral("\"body_base64\" must be base64 of at most 1 MiB, without \"body\"");
            return false;
        }
        r.body = decoded.decoded.toStdString();
    }
    if (!read_size(o, "body_size", r.shape.generated, error) || !read_size(o, "content_length", r.shape.declared_length, error)
        || !read_drip(o, r.shape.drip, error) || !read_size(o, "mark_after", r.mark_after, error))
        return false;
    if (o.contains(QStringLiteral("no_length"))) {
        if (o.value(QStringLiteral("no_length")) != QJsonValue(true) || r.shape.declared_length) {
            error = QStringLiteral("\"no_length\" must be true and goes without \"content_length\"");
            return false;
        }
        r.shape.no_length = true;
    }
    if (!read_packed(o, r.shape, error))
        return false;
    if (o.contains(QStringLiteral("content_type"))) {
        const QJsonValue type = o.value(QStringLiteral("content_type"));
        if (!(r.body || r.shape.generated) || !type.isString() || type.toString().isEmpty() || type.toString().size() > 200
            || type.toString().contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")))) {
            error = QStringLiteral("\"content_type\" must be a short one-line text and goes with \"body\" or \"body_size\"");
            return false;
        }
        r.content_type = type.toString().toStdString();
        // A generated clip: the boxes of an MP4 file, not a JSON text.
        r.shape.mp4 = r.shape.generated && type.toString() == QLatin1String("video/mp4");
        if (r.shape.mp4 && r.shape.packed) {
            error = QStringLiteral("a generated \"video/mp4\" body is not packed");
            return false;
        }
    }
    if (o.contains(QStringLiteral("headers"))) {
        const QJsonValue headers = o.value(QStringLiteral("headers"));
        const QJsonObject items = headers.toObject();
        static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
        static const QRegularExpression control_chars(QStringLiteral("[\\x00-\\x1f\\x7f]"));
        if (!headers.isObject() || items.isEmpty() || items.size() > 16) {
            error = QStringLiteral("\"headers\" must be an object of 1 to 16 names and texts");
            return false;
        }
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!token.match(it.key()).hasMatch() || !it.value().isString() || it.value().toString().size() > 2000
                || it.value().toString().contains(control_chars)) {
                error = QStringLiteral("header \"%1\" must have a plain name and a one-line text").arg(it.key());
                return false;
            }
            r.headers.emplace_back(it.key().toStdString(), it.value().toString().toUtf8().toStdString());
        }
    }
    if (o.contains(QStringLiteral("fault"))) {
        const QString fault = o.value(QStringLiteral("fault")).toString();
        if (fault == QLatin1String("close"))
            r.drop = drop_kind::close;
        else if (fault == QLatin1String("reset"))
            r.drop = drop_kind::reset;
        else {
            error = QStringLiteral("\"fault\" must be \"close\" or \"reset\"");
            return false;
        }
    }
    if (int(r.malformed) + int(r.error_code.has_value()) + int(r.body.has_value()) + int(r.shape.generated.has_value()) > 1) {
        error = QStringLiteral("give only one of \"body\", \"body_size\", \"malformed\" and \"error_code\"");
        return false;
    }
    if (r.drop != drop_kind::none && (r.answers() || r.shapes() || !r.headers.empty())) {
        error = QStringLiteral("a \"fault\" sends no answer: give no answer, drip or length with it");
        return false;
    }
    if (!r.answers() && !r.shapes() && r.drop == drop_kind::none && r.delay_ms == 0 && !r.breaks_stream()
        && r.headers.empty()) {
        error = QStringLiteral("the rule changes nothing");
        return false;
    }
    return true;
}

} // namespace

control::control(store& data, raw_listener& raw)
    : data(data)
    , raw(raw)
{
}

void control::add_routes(httplib::Server& http)
{
    http.Post("/_control/rule", [this](const httplib::Request& req, httplib::Response& res) { add_rule(req, res); });
    http.Get("/_control/shaped", [this](const httplib::Request&, httplib::Response& res) { list_shaped(res); });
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
            shaped.clear();
        }
        raw.clear();
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Post("/_control/media", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString folder = o.value(QStringLiteral("folder")).toString();
        if (folder.isEmpty() || !QFileInfo(folder).isDir() || !QFileInfo(folder).isAbsolute()) {
            send_failure(res, QStringLiteral("\"folder\" must name an existing absolute folder"), 400);
            return;
        }
        const QJsonObject cameras = o.value(QStringLiteral("cameras")).toObject();
        std::map<int, std::string> clips;
        for (auto it = cameras.begin(); it != cameras.end(); ++it) {
            bool number = false;
            const int camera = it.key().toInt(&number);
            const QString name = it.value().toString();
            if (!number || name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
                send_failure(res, QStringLiteral("\"cameras\" maps camera ids to clip names"), 400);
                return;
            }
            clips[camera] = name.toStdString();
        }
        std::set<std::string> followed;
        for (const QJsonValue& v : o.value(QStringLiteral("followed")).toArray()) {
            const QString name = v.toString();
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
                send_failure(res, QStringLiteral("\"followed\" lists clip names"), 400);
                return;
            }
            followed.insert(name.toStdString());
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            media = folder.toStdString();
            camera_clips = clips;
            followed_clips = followed;
        }
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // {"on": true}: "/api/getEvents" answers every match, past its "Count".
    http.Post("/_control/events/beyond_count", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonValue on = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value(QStringLiteral("on"));
        if (!on.isBool()) {
            send_failure(res, QStringLiteral("\"on\" must be true or false"), 400);
            return;
        }
        data.set_events_beyond_count(on.toBool());
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    http.Post("/_control/unavailable_cameras",
              [this](const httplib::Request& req, httplib::Response& res) { set_unavailable_cameras(req, res); });
    http.Post("/_control/schemas",
              [this](const httplib::Request& req, httplib::Response& res) { set_schemas(req, res); });
    http.Get("/_control/requests", [this](const httplib::Request&, httplib::Response& res) { list_requests(res); });
    http.Post("/_control/raw/script", [this](const httplib::Request& req, httplib::Response& res) { add_raw_script(req, res); });
    http.Get("/_control/raw", [this](const httplib::Request&, httplib::Response& res) { send_json(res, raw.report()); });
    http.Post("/_control/raw/clear", [this](const httplib::Request&, httplib::Response& res) {
        raw.clear();
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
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

void control::set_unavailable_cameras(const httplib::Request& req, httplib::Response& res)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    const QJsonArray entries = doc.array();
    if (!doc.isArray() || entries.size() > max_unavailable_entries) {
        send_failure(res, QStringLiteral("the list must be a JSON array of at most %1 entries").arg(max_unavailable_entries));
        return;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        if (!entries.at(i).isObject() || !entry.value(QStringLiteral("CameraID")).isDouble()) {
            send_failure(res, QStringLiteral("entry %1 needs a numeric \"CameraID\"").arg(i));
            return;
        }
    }
    data.set_unavailable_cameras(entries);
    send_json(res, QJsonObject{{QStringLiteral("cameras"), entries.size()}});
}

void control::set_schemas(const httplib::Request& req, httplib::Response& res)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    const QJsonObject object = doc.object();
    const QString login = object.value(QStringLiteral("login")).toString();
    const QJsonValue schemas = object.value(QStringLiteral("schemas"));
    if (!doc.isObject() || login.isEmpty() || !schemas.isArray()
        || schemas.toArray().size() > max_unavailable_entries) {
        send_failure(res, QStringLiteral("give a \"login\" and a \"schemas\" array of at most %1 plans")
                              .arg(max_unavailable_entries));
        return;
    }
    if (!data.set_schemas(login, schemas.toArray())) {
        send_failure(res, QStringLiteral("no user \"%1\"").arg(login));
        return;
    }
    send_json(res, QJsonObject{{QStringLiteral("schemas"), schemas.toArray().size()}});
}

void control::add_raw_script(const httplib::Request& req, httplib::Response& res)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    if (!doc.isObject()) {
        send_failure(res, QStringLiteral("the script must be a JSON object"));
        return;
    }
    raw_script script;
    QString error;
    if (!parse_raw_script(doc.object(), script, error)) {
        send_failure(res, error);
        return;
    }
    const int id = raw.add_script(std::move(script));
    if (id < 0) {
        send_failure(res, QStringLiteral("too many scripts; clear first"));
        return;
    }
    send_json(res, QJsonObject{{QStringLiteral("script"), id}});
}

void control::record(const httplib::Request& req, const QJsonObject& extra)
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
    size_t extra_size = 0;
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        entry.insert(it.key(), it.value());
        extra_size += static_cast<size_t>(QJsonDocument(QJsonObject{{it.key(), it.value()}}).toJson().size());
    }
    const size_t size = req.body.size() + extra_size;
    std::lock_guard<std::mutex> guard(lock);
    entry.insert(QStringLiteral("seq"), next_seq++);
    log.push_back({entry, size});
    log_bytes += size;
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

void control::list_shaped(httplib::Response& res)
{
    std::deque<std::shared_ptr<shaped_record>> copy;
    {
        std::lock_guard<std::mutex> guard(lock);
        copy = shaped;
    }
    QJsonArray entries;
    for (const std::shared_ptr<shaped_record>& r : copy) {
        std::lock_guard<std::mutex> guard(r->lock);
        entries.append(QJsonObject{{QStringLiteral("path"), QString::fromStdString(r->path)},
                                   {QStringLiteral("size"), double(r->size)},
                                   {QStringLiteral("sent"), double(r->sent)},
                                   {QStringLiteral("ended"), r->ended},
                                   {QStringLiteral("complete"), r->complete},
                                   {QStringLiteral("started_ms"), double(r->started_ms)},
                                   {QStringLiteral("mark_ms"), double(r->mark_ms)},
                                   {QStringLiteral("ended_ms"), double(r->ended_ms)}});
    }
    send_json(res, QJsonObject{{QStringLiteral("answers"), entries}});
}

void control::serve(const httplib::Request& req, const std::string& path, httplib::Response& res, const answer_fn& normal,
                    const QJsonObject& extra)
{
    record(req, extra);
    const std::optional<rule> forced = take_rule(path, req);
    if (!forced) {
        normal(res);
        return;
    }
    if (!pause(forced->delay_ms)) {
        res.status = 503;
        res.set_content("server stopping", "text/plain");
        return;
    }
    if (forced->drop != drop_kind::none) {
        if (!drop_connection(req, forced->drop == drop_kind::reset)) {
            send_failure(res, QStringLiteral("the connection to drop was not found"), 500);
            return;
        }
        // Whatever the library writes now goes nowhere.
        res.status = 500;
        return;
    }
    if (forced->answers())
        answer(*forced, res);
    else
        normal(res);
    for (const auto& header : forced->headers)
        res.set_header(header.first, header.second);
    if (forced->shapes()) {
        const std::string type = forced->shape.generated ? forced->content_type : res.get_header_value("Content-Type");
        body_shape shape = forced->shape;
        shape.record = std::make_shared<shaped_record>();
        shape.record->path = path;
        shape.record->mark_after = forced->mark_after.value_or(0);
        {
            std::lock_guard<std::mutex> guard(lock);
            shaped.push_back(shape.record);
            while (shaped.size() > max_shaped)
                shaped.pop_front();
        }
        shape_body(res, shape, type.empty() ? std::string("application/octet-stream") : type,
                   [this](int ms) { return pause(ms); });
    }
}

std::optional<rule> control::take_rule(const std::string& path, const httplib::Request& req)
{
    // The items as the API reads them: the first of a name counts, body before query.
    form_pairs items = decode_form(req.body);
    const size_t mark = req.target.find('?');
    if (mark != std::string::npos) {
        for (form_pair& p : decode_form(std::string_view(req.target).substr(mark + 1)))
            items.push_back(std::move(p));
    }
    const auto matches = [&items](const rule& r) {
        for (const form_pair& wanted : r.form) {
            const std::string* value = form_value(items, wanted.first);
            if (!value || *value != wanted.second)
                return false;
        }
        return true;
    };

    std::lock_guard<std::mutex> guard(lock);
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        // "*" stands for the service's own paths: the API and the update service.
        const bool any = it->path == "*" && (path == "/update" || path.rfind("/api/", 0) == 0);
        if ((!any && it->path != path) || !matches(*it))
            continue;
        rule taken = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

std::optional<rule> control::take_for(const httplib::Request& req, const std::string& path)
{
    record(req);
    return take_rule(path, req);
}

std::string control::media_clip(int camera)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = camera_clips.find(camera);
    return found == camera_clips.end() ? std::string() : found->second;
}

bool control::media_followed(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    return followed_clips.count(name) != 0;
}

std::string control::media_folder()
{
    std::lock_guard<std::mutex> guard(lock);
    return media;
}

bool control::pause(int ms)
{
    if (ms <= 0) {
        std::lock_guard<std::mutex> guard(lock);
        return !stopping;
    }
    // A held answer: its worker leaves room for the control interface.
    const worker_pool::parked holding;
    std::unique_lock<std::mutex> guard(lock);
    return !wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void control::answer(const rule& r, httplib::Response& res)
{
    const int status = r.status != 0 ? r.status : 200;
    res.status = status;
    if (r.shape.generated) {
        // The bytes are made as they are sent (shape_body); only the type is set here.
        res.set_header("Content-Type", r.content_type);
    } else if (r.body) {
        res.set_content(*r.body, r.content_type.c_str());
    } else if (r.malformed) {
        res.set_content("{\"ErrorCode\": 0, \"Result\": [1, ", "application/json");
    } else if (r.error_code) {
        send_json(res, error_reply(*r.error_code, r.error_text), status);
    } else {
        res.set_content("HTTP error " + std::to_string(status), "text/plain");
    }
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
