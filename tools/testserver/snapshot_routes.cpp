#include "snapshot_routes.h"

#include "control.h"
#include "form.h"
#include "http_json.h"
#include "picture.h"
#include "store.h"

#include <QtCore/QJsonObject>

#include <string>

namespace testserver {

const QString own_address_placeholder = QStringLiteral("{self}");

namespace {

// A route pattern that matches the path in any letter case.
std::string any_case(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            out += '[';
            out += lower;
            out += char(lower - 'a' + 'A');
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

void send_picture(httplib::Response& res)
{
    std::string error;
    const QByteArray picture = archive_picture(error);
    if (picture.isEmpty()) {
        res.status = 500;
        res.set_content("no picture: " + error, "text/plain");
        return;
    }
    res.set_content(picture.constData(), static_cast<size_t>(picture.size()), "image/jpeg");
}

} // namespace

void add_snapshot_routes(httplib::Server& http, store& data, control& ctl)
{
    // The client sends the snapshot request's items as a form body.
    http.Post(any_case("/api/GetCameraOnlineImage"), [&data, &ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, "/api/getcameraonlineimage", res, [&data, &req](httplib::Response& out) {
            const form_pairs pairs = decode_form(req.body);
            const std::string* session = form_value(pairs, "SessionID");
            if (!session || !data.session(QString::fromStdString(*session))) {
                send_json(out, error_reply(session_expired, QStringLiteral("Session expired")));
                return;
            }
            const std::string* camera = form_value(pairs, "CameraID");
            bool number = false;
            const int id = camera ? QString::fromStdString(*camera).toInt(&number) : 0;
            if (!number) {
                send_json(out, error_reply(bad_parameters, QStringLiteral("Invalid parameters: CameraID")));
                return;
            }
            if (data.camera(id).isEmpty()) {
                send_json(out, error_reply(not_found, QStringLiteral("Camera not found")));
                return;
            }
            send_picture(out);
        });
    });
    // What getTranslationURL hands out for "Format" "JPG": one still, whatever clip
    // the camera plays.
    http.Get(R"(/media/(\d{1,9})/jpg)", [&ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, lower_ascii(req.path), res, [](httplib::Response& out) { send_picture(out); });
    });
}

QJsonArray with_own_address(const QJsonArray& cameras, const QString& self)
{
    const QString key = QStringLiteral("PermanentLinkScreenshot");
    QJsonArray out;
    for (const QJsonValue& value : cameras) {
        QJsonObject camera = value.toObject();
        const QString link = camera.value(key).toString();
        if (link.startsWith(own_address_placeholder))
            camera.insert(key, QString(self + link.mid(own_address_placeholder.size())));
        out.append(camera);
    }
    return out;
}

} // namespace testserver
