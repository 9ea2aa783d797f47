#include "intercom_service_routes.h"

#include "control.h"
#include "form.h"
#include "http_json.h"
#include "store.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <string>

namespace testserver {

namespace {

// Uploads over this size are refused (an announcement is a short sound file).
constexpr size_t max_upload_size = 4 * 1024 * 1024;
constexpr const char* devices_path = "/api/v1/account/devices/intercoms";

// True when the request carries "Authorization: Bearer <the fixture's token>";
// otherwise answers 401.
bool authorised(const httplib::Request& req, const store& data, httplib::Response& res)
{
    const QString token = data.intercom_service().value(QStringLiteral("token")).toString();
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    if (!token.isEmpty() && header == QStringLiteral("Bearer ") + token)
        return true;
    send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}}, 401);
    return false;
}

// The intercoms whose "motherboard_id" (as decimal text) holds the search text.
QJsonArray found_intercoms(const store& data, const QString& search)
{
    QJsonArray out;
    for (const QJsonValue& v : data.intercom_service().value(QStringLiteral("intercoms")).toArray()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("motherboard_id"));
        const QString text = id.isDouble() ? QString::number(id.toDouble(), 'f', 0) : id.toString();
        if (search.isEmpty() || text.contains(search))
            out.append(v);
    }
    return out;
}

bool known_device(const store& data, const QString& device)
{
    for (const QJsonValue& v : data.intercom_service().value(QStringLiteral("intercoms")).toArray()) {
        if (v.toObject().value(QStringLiteral("device_id")).toString() == device)
            return true;
    }
    return false;
}

} // namespace

void add_intercom_service_routes(httplib::Server& http, store& data, control& ctl)
{
    http.Get(devices_path, [&data, &ctl](const httplib::Request& req, httplib::Response& res) {
        ctl.serve(req, devices_path, res, [&data, &req](httplib::Response& out) {
            if (!authorised(req, data, out))
                return;
            const QString search = QString::fromStdString(req.get_param_value("search"));
            send_json(out, QJsonObject{{QStringLiteral("intercoms"), found_intercoms(data, search)}});
        });
    });

    http.Post(R"(/api/v1/account/devices/intercoms/([^/]+)/emergency)",
              [&data, &ctl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  const QString device = QString::fromStdString(req.matches[1].str());
                  QJsonArray parts;
                  QJsonObject current;
                  QByteArray body;
                  size_t total = 0;
                  const auto finish_part = [&] {
                      if (current.isEmpty())
                          return;
                      current.insert(QStringLiteral("body_base64"), QString::fromLatin1(body.toBase64()));
                      parts.append(current);
                      current = QJsonObject();
                      body.clear();
                  };
                  bool fits = true;
                  if (req.is_multipart_form_data()) {
                      reader(
                          [&](const httplib::MultipartFormData& part) {
                              finish_part();
                              // The library takes only this one shape of the header.
                              QString disposition = QStringLiteral("form-data; name=\"%1\"")
                                                        .arg(QString::fromStdString(part.name));
                              if (!part.filename.empty())
                                  disposition += QStringLiteral("; filename=\"%1\"")
                                                     .arg(QString::fromStdString(part.filename));
                              current = QJsonObject{{QStringLiteral("name"), QString::fromStdString(part.name)},
                                                    {QStringLiteral("disposition"), disposition},
                                                    {QStringLiteral("content_type"),
                                                     QString::fromStdString(part.content_type)}};
                              return true;
                          },
                          [&](const char* bytes, size_t size) {
                              total += size;
                              fits = total <= max_upload_size;
                              if (fits)
                                  body.append(bytes, static_cast<int>(size));
                              return fits;
                          });
                      finish_part();
                  } else {
                      reader([&](const char*, size_t size) {
                          total += size;
                          return total <= max_upload_size;
                      });
                  }
                  if (!fits) {
                      send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("too large")}}, 413);
                      return;
                  }
                  ctl.serve(
                      req, lower_ascii(req.path), res,
                      [&data, &req, device](httplib::Response& out) {
                          if (!authorised(req, data, out))
                              return;
                          if (!known_device(data, device)) {
                              send_json(out, QJsonObject{{QStringLiteral("error"), QStringLiteral("device not found")}},
                                        404);
                              return;
                          }
                          send_json(out, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
                      },
                      QJsonObject{{QStringLiteral("parts"), parts}});
              });
}

} // namespace testserver
