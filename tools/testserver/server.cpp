#include "server.h"

#include "api_routes.h"
#include "clip_routes.h"
#include "http_json.h"
#include "intercom_service_routes.h"
#include "media_routes.h"
#include "snapshot_routes.h"
#include "page_routes.h"
#include "worker_pool.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>

#include <utility>

namespace testserver {

namespace {

// Request bodies larger than this are refused with 413: the client sends small forms.
constexpr size_t max_body_size = 4 * 1024 * 1024;
// Connections served at once, each on a thread of its own: far more than the tests
// hold open (delayed, dripping and streamed answers), so that the control interface
// always finds a thread.
constexpr size_t max_worker_threads = 512;
// Files served from the fixtures' "files" folder are at most this big.
constexpr qint64 max_file_size = 64 * 1024 * 1024;

// Rules name paths in lower case.
std::string lower_path(const std::string& path)
{
    std::string out = path;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

std::unique_ptr<httplib::Server> make_http(const tls_files* tls)
{
    if (tls)
        return std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
    return std::make_unique<httplib::Server>();
}

} // namespace

server::server(std::string data_dir, const tls_files* tls)
    : files_dir(QDir(QString::fromStdString(data_dir)).filePath(QStringLiteral("files")))
    , plans_dir(QDir(QString::fromStdString(data_dir)).filePath(QStringLiteral("plans")))
    , data(std::move(data_dir))
    , ctl(data, raw)
    , events(data)
    , http(make_http(tls))
    , tls_on(tls != nullptr)
{
    // The raw listener speaks TLS with the same certificate as the HTTP side.
    raw_tls_ok = !tls || raw.use_tls(tls->cert, tls->key);
    // Clients keep connections open; a short keep-alive lets stop() finish quickly.
    http->set_keep_alive_timeout(1);
    http->new_task_queue = [] { return new worker_pool(max_worker_threads); };
    http->set_payload_max_length(max_body_size);
    http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("internal error")}}, 500);
    });
    add_routes();
}

bool server::is_valid() const
{
    return http->is_valid() && raw_tls_ok;
}

bool server::load(std::string& error)
{
    return data.reset(error);
}

void server::add_routes()
{
    http->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        send_json(res, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });
    // Before the control interface, whose catch-all refuses unknown commands.
    events.add_routes(*http, ctl);
    upload.add_routes(*http);
    sip.add_routes(*http);
    ctl.add_routes(*http);
    add_snapshot_routes(*http, data, ctl);
    add_api_routes(*http, data, ctl, tls_on);
    add_intercom_service_routes(*http, data, ctl);
    add_media_routes(*http, ctl);
    add_clip_routes(*http, ctl);
    add_page_routes(*http, ctl);

    // The update service: no update on offer unless a rule answers otherwise.
    http->Get("/update", [this](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, "/update", res, [](httplib::Response& out) {
            send_json(out, QJsonObject{{QStringLiteral("update_available"), false}});
        });
    });

    // Plain names only (no separators, no leading dot): nothing outside the folder.
    // Plain names only (no separators, no leading dot): nothing outside the folder.
    // Rules for the path may answer in its place (a status, a body, headers).
    http->Get(R"(/files/([A-Za-z0-9_-][A-Za-z0-9._-]*))", [this](const httplib::Request& req, httplib::Response& res) {
        const QString name = QString::fromStdString(req.matches[1].str());
        ctl.serve(req, lower_path(req.path), res, [this, name](httplib::Response& out) {
            QFile file(QDir(files_dir).filePath(name));
            if (!file.open(QIODevice::ReadOnly) || file.size() > max_file_size) {
                send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
                return;
            }
            const QByteArray bytes = file.readAll();
            out.set_content(bytes.constData(), static_cast<size_t>(bytes.size()), "application/octet-stream");
        });
    });

    // Plan pages ("Schemas" URLs "/plans/<n>") and report pages (report area URLs
    // "/reports/<n>"), opened by GET or by the client's form POST: the fixtures'
    // "plans/<n>.html" and "reports/<n>.html"; a missing one gets 404. Rules for the
    // path answer in its place.
    const auto fixture_page = [this](const QString& folder) {
        return [this, folder](const httplib::Request& req, httplib::Response& res) {
            const QString number = QString::fromStdString(req.matches[1].str());
            ctl.serve(req, lower_path(req.path), res, [folder, number](httplib::Response& out) {
                QFile file(QDir(folder).filePath(number + QStringLiteral(".html")));
                if (!file.open(QIODevice::ReadOnly) || file.size() > max_file_size) {
                    send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
                    return;
                }
                const QByteArray bytes = file.readAll();
                out.set_content(bytes.constData(), static_cast<size_t>(bytes.size()), "text/html; charset=utf-8");
            });
        };
    };
    const QString reports_dir = QDir(QFileInfo(plans_dir).path()).filePath(QStringLiteral("reports"));
    http->Get(R"(/plans/(\d{1,9}))", fixture_page(plans_dir));
    http->Post(R"(/plans/(\d{1,9}))", fixture_page(plans_dir));
    http->Get(R"(/reports/(\d{1,9}))", fixture_page(reports_dir));
    http->Post(R"(/reports/(\d{1,9}))", fixture_page(reports_dir));

    // Anything else is logged too, so that tests see requests sent to wrong places;
    // a rule for the path answers it (a GET, or a POST such as a talk-back chunk).
    http->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_path(req.path), res, [](httplib::Response& out) {
            send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        });
    });
    // Talk-back chunks: the body is read here, so that the library does not refuse a
    // form body over its own 8 KiB limit (a chunk of silence, Base64 and escaped, is
    // larger) before the request is logged.
    http->Post("/talk/.*", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        httplib::Request full = req;
        bool fits = true;
        reader([&](const char* data, size_t size) {
            fits = full.body.size() + size <= max_body_size;
            if (fits)
                full.body.append(data, size);
            return fits;
        });
        if (!fits) {
            send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("too large")}}, 413);
            return;
        }
        ctl.serve(full, lower_path(req.path), res, [](httplib::Response& out) {
            send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        });
    });
    http->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_path(req.path), res, [](httplib::Response& out) {
            send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        });
    });
}

int server::bind(const std::string& host, int port)
{
    upload.set_host(host);
    if (!raw.bind(host) || !sip.bind(host, sip_port))
        return -1;
    if (port == 0)
        return http->bind_to_any_port(host);
    return http->bind_to_port(host, port) ? port : -1;
}

bool server::listen()
{
    raw.start();
    sip.start();
    return http->listen_after_bind();
}

void server::stop()
{
    ctl.shutdown();
    events.shutdown();
    raw.stop();
    upload.stop();
    sip.stop();
    http->stop();
}

} // namespace testserver
