#include "api_routes.h"

#include "control.h"
#include "form.h"
#include "http_json.h"
#include "picture.h"
#include "snapshot_routes.h"
#include "store.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <functional>
#include <optional>
#include <vector>
#include <map>

namespace testserver {

namespace {

// Who may call a method.
enum class access {
    open,            // no session needed
    session,         // a session whose user need not change the password first
    session_change,  // any session, also one that must change the password
};

QJsonObject bad_parameters_reply(const QString& what)
{
    return error_reply(bad_parameters, QStringLiteral("Invalid parameters: %1").arg(what));
}

struct call {
    const httplib::Request& req;
    const form_pairs& pairs;
    QString login;    // the session's user; empty for open methods
    QString self;     // the server's own address, "http://host:port"

    // The item's value, or an empty text when it is missing.
    QString text(const char* name) const
    {
        const std::string* v = form_value(pairs, name);
        return v ? QString::fromStdString(*v) : QString();
    }
    bool has(const char* name) const { return form_value(pairs, name) != nullptr; }
    // A plain decimal integer item; false when missing or not a number.
    bool integer(const char* name, int& out) const
    {
        const std::string* v = form_value(pairs, name);
        if (!v || v->empty() || v->size() > 11)
            return false;
        size_t i = (*v)[0] == '-' ? 1 : 0;
        if (i == v->size())
            return false;
        long long n = 0;
        for (; i < v->size(); ++i) {
            if ((*v)[i] < '0' || (*v)[i] > '9')
                return false;
            n = n * 10 + ((*v)[i] - '0');
        }
        n = (*v)[0] == '-' ? -n : n;
        if (n < INT32_MIN || n > INT32_MAX)
            return false;
        out = static_cast<int>(n);
        return true;
    }
    // A "1"/"0" item; false when it is neither.
    bool flag(const char* name, bool& out) const
    {
        const QString v = text(name);
        if (v != QLatin1String("1") && v != QLatin1String("0"))
            return false;
        out = v == QLatin1String("1");
        return true;
    }
    // integer() and flag() that answer code 6 naming the item when it is not valid.
    bool require_integer(const char* name, int& out, httplib::Response& res) const
    {
        if (integer(name, out))
            return true;
        send_json(res, bad_parameters_reply(QLatin1String(name)));
        return false;
    }
    // "[5, 12]": a bracketed list of integers; a missing item is an empty list.
    bool id_list(const char* name, std::vector<int>& out, httplib::Response& res) const
    {
        if (!has(name))
            return true;
        QString t = text(name).trimmed();
        bool ok = t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
        t = t.mid(1, t.size() - 2);
        for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool number = false;
            out.push_back(part.trimmed().toInt(&number));
            ok = ok && number;
        }
        if (!ok)
            send_json(res, bad_parameters_reply(QLatin1String(name)));
        return ok;
    }
    // An unsigned decimal event number, required.
    bool event_id(const char* name, quint64& out, httplib::Response& res) const
    {
        bool ok = false;
        out = text(name).toULongLong(&ok);
        if (!ok || text(name).startsWith(QLatin1Char('+')))
            send_json(res, bad_parameters_reply(QLatin1String(name)));
        return ok;
    }
    // An optional "yyyy-MM-dd HH:mm:ss" at the server's offset.
    bool date(const char* name, const store& data, std::optional<qint64>& out, httplib::Response& res) const
    {
        if (!has(name))
            return true;
        out = data.server_seconds(text(name));
        if (!out)
            send_json(res, bad_parameters_reply(QLatin1String(name)));
        return out.has_value();
    }
    bool require_flag(const char* name, bool& out, httplib::Response& res) const
    {
        if (flag(name, out))
            return true;
        send_json(res, bad_parameters_reply(QLatin1String(name)));
        return false;
    }
};

using answer_fn = std::function<void(const call&, httplib::Response&)>;

// "scheme://host:port" of this server as the request reached it.
QString own_base(const httplib::Request& req)
{
    bool tls = false;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    tls = req.ssl != nullptr;
#endif
    return QStringLiteral("%1://%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                         QString::fromStdString(req.get_header_value("Host")));
}

// An address on this server's own media paths: path, then those of the request's
// items that are named, in that order, when present.
QString media_address(const call& c, const QString& path, std::initializer_list<const char*> names)
{
    QUrl url(own_base(c.req) + path);
    QUrlQuery query;
    for (const char* name : names) {
        if (c.has(name))
            query.addQueryItem(QLatin1String(name), c.text(name));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The answer of a stream or clip address request for one camera of the fixture:
// the camera's "<prefix>URL" and "<prefix>Error" texts when it has either ("URL"
// and "Error" of the reply, as given), otherwise {"URL": the address made here}.
QJsonObject address_answer(const QJsonObject& camera, const QString& prefix, const QString& made)
{
    const QJsonValue url = camera.value(prefix + QStringLiteral("URL"));
    const QJsonValue error = camera.value(prefix + QStringLiteral("Error"));
    if (url.isUndefined() && error.isUndefined())
        return QJsonObject{{QStringLiteral("URL"), made}};
    QJsonObject out;
    if (!error.isUndefined())
        out.insert(QStringLiteral("Error"), error);
    if (!url.isUndefined())
        out.insert(QStringLiteral("URL"), url);
    return out;
}

QJsonObject camera_not_found()
{
    return error_reply(not_found, QStringLiteral("Camera not found"));
}

struct method {
    access need;
    answer_fn answer;
};

std::map<std::string, method> methods(store& data)
{
    std::map<std::string, method> m;

    // Session and account
    m["/api/settings"] = {access::open, [&data](const call&, httplib::Response& res) {
                              send_json(res, data.server_settings());
                          }};
    m["/api/login"] = {access::open, [&data](const call& c, httplib::Response& res) {
                           if (!c.has("Login") || !c.has("Password")) {
                               send_json(res, bad_parameters_reply(QStringLiteral("Login and Password are required")));
                               return;
                           }
                           send_json(res, data.login(c.text("Login"), c.text("Password")));
                       }};
    m["/api/getusersettings"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                     send_json(res, data.user_settings(c.login, c.self));
                                 }};
    m["/api/getcurrenttime"] = {access::session, [&data](const call&, httplib::Response& res) {
                                    send_json(res, data.current_time());
                                }};
    m["/api/setnewpassword"] = {access::session_change, [&data](const call& c, httplib::Response& res) {
                                    send_json(res, data.set_password(c.login, c.text("Password")));
                                }};
    m["/api/uploadwinclientfeedback"] = {access::open, [](const call& c, httplib::Response& res) {
                                             if (c.text("message").isEmpty())
                                                 send_json(res, QJsonObject{{QStringLiteral("Result"), false},
                                                                            {QStringLiteral("Error"), QStringLiteral("Empty report")}});
                                             else
                                                 send_json(res, QJsonObject{{QStringLiteral("Result"), true}});
                                         }};

    // Cameras and account data
    m["/api/getcameras"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                send_json(res, with_own_address(data.cameras(c.text("SkipDevices") == QLatin1String("1")), c.self));
                            }};
    m["/api/getcamerasdevices"] = {access::session, [&data](const call&, httplib::Response& res) {
                                       send_json(res, data.devices());
                                   }};
    m["/api/getanalyticsmodules"] = {access::session, [&data](const call&, httplib::Response& res) {
                                         send_json(res, data.analytics_modules());
                                     }};
    m["/api/getaccountgroupcameras"] = {access::session, [&data](const call&, httplib::Response& res) {
                                            send_json(res, data.groups());
                                        }};
    m["/api/getuserareasettings"] = {access::session, [&data](const call&, httplib::Response& res) {
                                         send_json(res, data.areas());
                                     }};
    m["/api/editcamera"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                int id = 0;
                                if (c.require_integer("ID", id, res))
                                    send_json(res, data.rename_camera(id, c.text("Name")));
                            }};
    m["/api/getguardzones"] = {access::session, [&data](const call&, httplib::Response& res) {
                                   send_json(res, data.guard_zones());
                               }};
    for (const bool arm : {true, false}) {
        m[arm ? "/api/armguardzone" : "/api/disarmguardzone"] = {
            access::session, [&data, arm](const call& c, httplib::Response& res) {
                int id = 0;
                if (c.require_integer("ID", id, res))
                    send_json(res, data.arm_guard_zone(id, arm));
            }};
    }
    m["/api/resetguardalarm"] = {access::session, [&data](const call&, httplib::Response& res) {
                                     send_json(res, data.reset_guard_alarm());
                                 }};
    m["/api/addarchivebookmark"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                        int camera = 0;
                                        bool ok = false;
                                        const qint64 ts = c.text("TS").toLongLong(&ok);
                                        if (!c.require_integer("CameraID", camera, res))
                                            return;
                                        if (!ok)
                                            send_json(res, bad_parameters_reply(QStringLiteral("TS")));
                                        else
                                            send_json(res, data.add_bookmark(camera, ts, c.text("Comment"), c.login));
                                    }};
    for (const bool edit : {true, false}) {
        m[edit ? "/api/editarchivebookmark" : "/api/deletearchivebookmark"] = {
            access::session, [&data, edit](const call& c, httplib::Response& res) {
                bool ok = false;
                const quint64 id = c.text("ID").toULongLong(&ok);
                if (!ok)
                    send_json(res, bad_parameters_reply(QStringLiteral("ID")));
                else
                    send_json(res, edit ? data.edit_bookmark(id, c.text("Comment")) : data.delete_bookmark(id));
            }};
    }
    m["/api/getintercomtickertext"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                           int camera = 0;
                                           if (c.require_integer("CameraID", camera, res))
                                               send_json(res, data.ticker(camera));
                                       }};
    m["/api/setintercomtickertext"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                           int camera = 0;
                                           int enabled = 0;
                                           if (!c.require_integer("CameraID", camera, res)
                                               || !c.require_integer("Enabled", enabled, res))
                                               return;
                                           data.set_ticker(camera, enabled, c.text("Text"));
                                           send_json(res, QJsonObject{{QStringLiteral("Result"), 1}});
                                       }};
    m["/api/callcontrolleddevice"] = {access::session, [](const call& c, httplib::Response& res) {
                                          int camera = 0;
                                          int device = 0;
                                          if (c.require_integer("CameraID", camera, res)
                                              && c.require_integer("ControlledDeviceID", device, res))
                                              send_json(res, QJsonObject{{QStringLiteral("Result"), true}});
                                      }};
    m["/api/openintercomaudiosessions"] = {access::session, [](const call& c, httplib::Response& res) {
                                               std::vector<int> cameras;
                                               if (!c.id_list("CameraIDList", cameras, res))
                                                   return;
                                               QJsonArray sessions;
                                               for (const int camera : cameras)
                                                   sessions.append(QJsonObject{{QStringLiteral("ID"), camera + 1000},
                                                                               {QStringLiteral("CameraIDList"), QJsonArray{camera}}});
                                               send_json(res, QJsonObject{{QStringLiteral("Sessions"), sessions}});
                                           }};
    m["/api/closeintercomaudiosessions"] = {access::session, [](const call&, httplib::Response& res) {
                                                send_json(res, QJsonObject{{QStringLiteral("Result"), 1}});
                                            }};
    m["/api/cameratalk"] = {access::session, [](const call& c, httplib::Response& res) {
                                // The upload path lies on this server, whose catch-all logs the chunks.
                                send_json(res, QJsonObject{{QStringLiteral("ProxyURL"),
                                                            QStringLiteral("/talk/%1").arg(c.text("ID"))}});
                            }};
    m["/api/getsipaccountdevice"] = {access::session, [](const call& c, httplib::Response& res) {
                                         if (c.text("SerialNumber").isEmpty()) {
                                             send_json(res, bad_parameters_reply(QStringLiteral("SerialNumber")));
                                             return;
                                         }
                                         send_json(res, QJsonObject{{QStringLiteral("Login"), QString("sip-" + c.login)},
                                                                    {QStringLiteral("Password"), QStringLiteral("sip-secret-7")}});
                                     }};
    m["/api/getunavailablecameras"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                           send_json(res, data.unavailable_cameras(c.text("IncludeNotActiveCameras")
                                                                                   == QLatin1String("1")));
                                       }};
    m["/api/getaccountpreset"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                      bool is_public = false;
                                      if (c.require_flag("IsPublic", is_public, res))
                                          send_json(res, data.preset(c.login, is_public));
                                  }};
    m["/api/setaccountpreset"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                      bool is_public = false;
                                      if (!c.require_flag("IsPublic", is_public, res))
                                          return;
                                      const QJsonDocument value = QJsonDocument::fromJson(c.text("Value").toUtf8());
                                      if (value.isNull()) {
                                          send_json(res, bad_parameters_reply(QStringLiteral("Value is not JSON")));
                                          return;
                                      }
                                      send_json(res, data.save_preset(c.login, is_public,
                                                                      value.isObject() ? QJsonValue(value.object())
                                                                                       : QJsonValue(value.array())));
                                  }};
    m["/api/ptz"] = {access::session, [&data](const call& c, httplib::Response& res) {
                         int camera = 0;
                         if (c.require_integer("CameraID", camera, res))
                             send_json(res, data.ptz(camera, c.text("Action")));
                     }};
    m["/api/getptz"] = {access::session, [&data](const call& c, httplib::Response& res) {
                            int camera = 0;
                            if (c.require_integer("CameraID", camera, res))
                                send_json(res, data.ptz_state(camera));
                        }};

    // Events and archive records
    m["/api/getevents"] = {access::session, [&data](const call& c, httplib::Response& res) {
                               event_query q;
                               int count = 0;
                               if (!c.require_integer("Count", count, res))
                                   return;
                               q.count = count;
                               if (!c.id_list("CameraIDList", q.cameras, res)
                                   || !c.id_list("FilterEventSubjectIDList", q.subjects, res)
                                   || !c.event_id("UpperID", q.upper_id, res) || !c.event_id("LowerID", q.lower_id, res)
                                   || !c.date("UpperDate", data, q.upper_ts, res)
                                   || !c.date("LowerDate", data, q.lower_ts, res))
                                   return;
                               q.ascending = c.text("SortOrder").compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0;
                               send_json(res, data.events(q));
                           }};
    m["/api/getfiltereventsubjectidswithcameraids"] = {access::session, [&data](const call&, httplib::Response& res) {
                                                            send_json(res, data.event_subjects());
                                                        }};
    m["/api/getrecords"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                int camera = 0;
                                int limit = 0;
                                if (!c.require_integer("CameraID", camera, res) || !c.require_integer("Limit", limit, res))
                                    return;
                                const auto from = data.server_seconds(c.text("From"));
                                const auto to = data.server_seconds(c.text("To"));
                                if (!from || !to) {
                                    send_json(res, bad_parameters_reply(QStringLiteral("From and To are required")));
                                    return;
                                }
                                send_json(res, data.records(camera, *from, *to, limit));
                            }};

    // Stream and clip addresses, archive pictures
    m["/api/gettranslationurl"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                       int id = 0;
                                       if (!c.require_integer("CameraID", id, res))
                                           return;
                                       const QJsonObject camera = data.camera(id);
                                       if (camera.isEmpty()) {
                                           send_json(res, camera_not_found());
                                           return;
                                       }
                                       const QString made = media_address(
                                           c, QStringLiteral("/media/%1/").arg(id) + c.text("Format").toLower(),
                                           {"Speed", "TS", "TZ", "LightStream", "Reverse"});
                                       send_json(res, address_answer(camera, QStringLiteral("Translation"), made));
                                   }};
    m["/api/getdownloadurl"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                    int id = 0;
                                    if (!c.require_integer("CameraID", id, res))
                                        return;
                                    const QJsonObject camera = data.camera(id);
                                    if (camera.isEmpty()) {
                                        send_json(res, camera_not_found());
                                        return;
                                    }
                                    const QString made = media_address(
                                        c, QStringLiteral("/media/%1/clip.").arg(id) + c.text("Container"),
                                        {"TS", "TZ", "Duration"});
                                    send_json(res, address_answer(camera, QStringLiteral("Download"), made));
                                }};
    m["/api/stoptranslation"] = {access::session, [](const call& c, httplib::Response& res) {
                                     if (c.text("URL").isEmpty())
                                         send_json(res, bad_parameters_reply(QStringLiteral("URL")));
                                     else
                                         send_json(res, QJsonObject{{QStringLiteral("Result"), 1}});
                                 }};
    m["/api/getcameraarchiveimage"] = {access::session, [&data](const call& c, httplib::Response& res) {
                                           int id = 0;
                                           if (!c.require_integer("CameraID", id, res))
                                               return;
                                           if (data.camera(id).isEmpty()) {
                                               send_json(res, camera_not_found());
                                               return;
                                           }
                                           std::string error;
                                           const QByteArray picture = archive_picture(error);
                                           if (picture.isEmpty()) {
                                               res.status = 500;
                                               res.set_content("no picture: " + error, "text/plain");
                                               return;
                                           }
                                           res.set_content(picture.toStdString(), "image/jpeg");
                                       }};
    return m;
}

// The normal answer to an API request: the method's, or the refusal of an unknown
// method or a missing session.
void answer(const std::map<std::string, method>& table, store& data, const httplib::Request& req, const std::string& path,
            const std::string& scheme, httplib::Response& res)
{
    const auto found = table.find(path);
    if (found == table.end()) {
        send_json(res, error_reply(unknown_method, QStringLiteral("Unknown method \"%1\"").arg(QString::fromStdString(req.path))),
                  404);
        return;
    }
    const form_pairs pairs = decode_form(req.body);
    const QString self = QString::fromStdString(scheme + "://" + req.local_addr + ":" + std::to_string(req.local_port));
    call c{req, pairs, QString(), self};
    if (found->second.need != access::open) {
        const std::string* id = form_value(pairs, "SessionID");
        const auto user = id ? data.session(QString::fromStdString(*id)) : std::nullopt;
        if (!user) {
            send_json(res, error_reply(session_expired, QStringLiteral("Session expired")));
            return;
        }
        if (user->must_change_password && found->second.need == access::session) {
            send_json(res, error_reply(password_change_required, QStringLiteral("Password change required")));
            return;
        }
        c.login = user->login;
    }
    found->second.answer(c, res);
}

} // namespace

void add_api_routes(httplib::Server& http, store& data, control& ctl, bool tls)
{
    const std::string scheme = tls ? "https" : "http";
    auto table = std::make_shared<const std::map<std::string, method>>(methods(data));
    http.Post(R"(/[aA][pP][iI]/[^/]+)", [&data, &ctl, table, scheme](const httplib::Request& req, httplib::Response& res) {
        const std::string path = lower_ascii(req.path);
        ctl.serve(req, path, res, [&](httplib::Response& out) { answer(*table, data, req, path, scheme, out); });
    });
}

} // namespace testserver
