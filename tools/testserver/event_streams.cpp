#include "event_streams.h"

#include "control.h"
#include "http_json.h"
#include "store.h"
#include "worker_pool.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace testserver {

namespace {

// Control bodies are small JSON objects.
QJsonObject body_object(const httplib::Request& req, bool& ok)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    ok = doc.isObject() || req.body.empty();
    return doc.object();
}

void refuse(httplib::Response& res, const QString& text)
{
    send_json(res, QJsonObject{{QStringLiteral("error"), text}}, 400);
}

} // namespace

event_streams::event_streams(store& store_data)
    : data(store_data)
{
}

void event_streams::add_routes(httplib::Server& http, control& ctl)
{
    http.Get(R"(/events/([^/]+))", [this, &ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.record(req);
        serve(req, res);
    });

    // {"data": text} or {"data_base64": b64}: one piece (one chunk) to every open stream.
    http.Post("/_control/events/push", [this](const httplib::Request& req, httplib::Response& res) {
        bool ok = false;
        const QJsonObject body = body_object(req, ok);
        std::string bytes;
        if (body.value(QStringLiteral("data")).isString())
            bytes = body.value(QStringLiteral("data")).toString().toStdString();
        else if (body.value(QStringLiteral("data_base64")).isString())
            bytes = QByteArray::fromBase64(body.value(QStringLiteral("data_base64")).toString().toLatin1()).toStdString();
        else
            ok = false;
        if (!ok || bytes.empty()) {
            refuse(res, QStringLiteral("push needs a non-empty \"data\" or \"data_base64\""));
            return;
        }
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& entry : open) {
                if (!entry.second->closing) {
                    entry.second->pending.push_back(bytes);
                    ++count;
                }
            }
        }
        wake.notify_all();
        send_json(res, QJsonObject{{QStringLiteral("streams"), count}});
    });
    // {"chunked": bool, "status": n, "hold": bool}: how the next streams are answered,
    // and whether their answers wait (until a mode without "hold" releases them).
    http.Post("/_control/events/mode", [this](const httplib::Request& req, httplib::Response& res) {
        bool ok = false;
        const QJsonObject body = body_object(req, ok);
        const int code = body.value(QStringLiteral("status")).toInt(200);
        if (!ok || code < 100 || code > 599) {
            refuse(res, QStringLiteral("mode needs a status from 100 to 599"));
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            chunked = body.value(QStringLiteral("chunked")).toBool(true);
            status = code;
            holding = body.value(QStringLiteral("hold")).toBool(false);
        }
        wake.notify_all();
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Ends every open stream after what was pushed to it.
    http.Post("/_control/events/close", [this](const httplib::Request&, httplib::Response& res) {
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& entry : open) {
                entry.second->closing = true;
                ++count;
            }
        }
        wake.notify_all();
        send_json(res, QJsonObject{{QStringLiteral("closed"), count}});
    });
    http.Get("/_control/events", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> guard(lock);
        send_json(res, QJsonObject{{QStringLiteral("open"), static_cast<int>(open.size())}});
    });
}

void event_streams::serve(const httplib::Request& req, httplib::Response& res)
{
    if (!data.session(QString::fromStdString(req.matches[1].str()))) {
        res.status = 401;
        res.set_content("Unauthorized", "text/plain");
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (holding) {
        // A held answer: its worker leaves room for others while it waits.
        const worker_pool::parked waiting;
        wake.wait(guard, [&] { return stopping || !holding; });
    }
    if (status != 200) {
        res.status = status;
        if (status != 204 && status != 304)
            res.set_content("HTTP error " + std::to_string(status), "text/plain");
        return;
    }
    const int id = next_id++;
    auto s = std::make_shared<stream>();
    open[id] = s;
    const auto releaser = [this, id](bool) { forget(id); };
    if (chunked) {
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, s](size_t, httplib::DataSink& sink) {
                std::string piece;
                if (!next_piece(s, piece)) {
                    sink.done();
                    return true;
                }
                return sink.write(piece.data(), piece.size());
            },
            releaser);
    } else {
        res.set_content_provider(
            "text/event-stream",
            [this, s](size_t, httplib::DataSink& sink) {
                std::string piece;
                if (!next_piece(s, piece))
                    return false;
                return sink.write(piece.data(), piece.size());
            },
            releaser);
    }
}

bool event_streams::next_piece(const std::shared_ptr<stream>& s, std::string& piece)
{
    // An open stream waits for its next piece: its worker leaves room for others.
    const worker_pool::parked holding;
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return stopping || !s->pending.empty() || s->closing; });
    if (stopping || s->pending.empty())
        return false;
    piece = std::move(s->pending.front());
    s->pending.pop_front();
    return true;
}

void event_streams::forget(int id)
{
    std::lock_guard<std::mutex> guard(lock);
    open.erase(id);
}

void event_streams::reset()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& entry : open)
            entry.second->closing = true;
        chunked = true;
        status = 200;
        holding = false;
    }
    wake.notify_all();
}

void event_streams::shutdown()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
}

} // namespace testserver
