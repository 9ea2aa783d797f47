// api::client: cameras, camera groups, report areas, analytics modules,
// availability, renaming, saved-view presets and PTZ.
#include "api/client.h"

#include "api/client_local.h"
#include "api/form_encoding.h"
#include "api/reply_values.h"

namespace api {

namespace {

// The form of a PTZ action, its record written under the client's source.
form_items ptz_items(const QString& source, int camera, const QString& action, const QString& params)
{
    journal()->debug(logs::category::api, source, QStringLiteral("ptz"), QStringLiteral("PTZ action: %1").arg(action),
                     logs::flag::merge);
    form_items fields{{QStringLiteral("Action"), action}, {QStringLiteral("CameraID"), QString::number(camera)}};
    if (!params.isEmpty())
        fields.append({QStringLiteral("Params"), params});
    return fields;
}

void log_ptz_response(const QString& source, const QJsonObject& object)
{
    journal()->debug(logs::category::api, source, QStringLiteral("ptz"),
                     QStringLiteral("PTZ response: %1")
                         .arg(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed()),
                     logs::flag::merge);
}

// The reply of a request that succeeded, else an empty document.
QJsonDocument ask(client& c, const QString& path, const form_items& fields = form_items())
{
    QJsonDocument reply;
    QString error;
    return c.requestPath(path, fields, reply, error) ? reply : QJsonDocument();
}

} // namespace

QJsonArray client::getCameras(bool skip_devices, bool* failed)
{
    form_items fields;
    if (skip_devices)
        fields.append({QStringLiteral("SkipDevices"), QStringLiteral("1")});
    QJsonDocument reply;
    QString error;
    const bool ok = requestPath(QStringLiteral("/api/getCameras"), fields, reply, error) && reply.isArray();
    if (failed)
        *failed = !ok;
    return ok ? reply.array() : QJsonArray();
}

QJsonArray client::getCamerasDevices()
{
    return ask(*this, QStringLiteral("/api/getCamerasDevices")).array();
}

QJsonObject client::GetAnalyticsModules()
{
    return ask(*this, QStringLiteral("/api/GetAnalyticsModules")).object();
}

QJsonArray client::getAccountGroupCameras()
{
    return ask(*this, QStringLiteral("/api/GetAccountGroupCameras")).array();
}

QJsonObject client::GetUserAreaSettings()
{
    return ask(*this, QStringLiteral("/api/GetUserAreaSettings")).object();
}

bool client::editCamera(int camera, const QString& name)
{
    const form_items fields{{QStringLiteral("ID"), QString::number(camera)},
                            {QStringLiteral("Name"), name},
                            {QStringLiteral("Tune"), QStringLiteral("1")}};
    const QJsonObject object = ask(*this, QStringLiteral("/api/EditCamera"), fields).object();
    // Only a number counts: a boolean true reads as 0.
    return object.contains(QStringLiteral("Result")) && object.value(QStringLiteral("Result")).toInt() != 0;
}

common::camera::ident_list client::GetUnavailableCameras(const QString& server)
{
    const form_items fields{{QStringLiteral("IncludeNotActiveCameras"), QStringLiteral("1")}};
    common::camera::ident_list cameras;
    for (const QJsonValue& element : ask(*this, QStringLiteral("/api/GetUnavailableCameras"), fields).array()) {
        const QJsonObject object = element.toObject();
        if (!object.contains(QStringLiteral("Status")) || object.value(QStringLiteral("Status")).toInt() != 0)
            continue;
        const int id = object.value(QStringLiteral("CameraID")).toInt();
        cameras.append(common::camera::ident(server, static_cast<uint>(id)));
    }
    return cameras;
}

QJsonObject client::getAccountPreset(bool is_public)
{
    const QString function = QStringLiteral("getAccountPreset");
    const form_items fields{{QStringLiteral("IsPublic"), flag_text(is_public)}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/GetAccountPreset"), fields, reply, error))
        return QJsonObject();
    const QJsonObject object = reply.object();
    journal()->debug_json(logs::category::api, source(), function, QJsonDocument(object), true);

    const QString key = QStringLiteral("Value");
    if (!object.contains(key))
        return QJsonObject();
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::Null:
        return QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("views"), QJsonArray()}};
    case QJsonValue::Array:
        journal()->info(logs::category::api, source(), function,
                        QStringLiteral("Upgrading server views from array to object, adding current version"),
                        logs::flag::merge);
        return QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("views"), value}};
    case QJsonValue::Object:
        return value.toObject();
    default:
        return QJsonObject();
    }
}

bool client::setAccountPreset(const QJsonObject& views, bool is_public)
{
    if (is_public && !IsAccountUserAdmin()) {
        journal()->warning_nofunc(logs::category::api, source(),
                                  QStringLiteral("Ignoring saving public views data for non-admin"), logs::flag::merge);
        return false;
    }
    const QJsonObject value =
        views.isEmpty() ? QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("views"), QJsonArray()}} : views;
    const form_items fields{
        {QStringLiteral("IsPublic"), flag_text(is_public)},
        {QStringLiteral("Value"), QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact))}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/SetAccountPreset"), fields, reply, error))
        return false;
    return reply.isObject() && reply.object().value(QStringLiteral("ErrorCode")).toInt() == 0;
}

QJsonObject client::ptz(int camera, const QString& action, const QString& params)
{
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/PTZ"), ptz_items(source(), camera, action, params), reply, error))
        return QJsonObject();
    const QJsonObject object = reply.object();
    log_ptz_response(source(), object);
    return object;
}

void client::send_ptz(int camera, const QString& action, const QString& params)
{
    const form_items fields = ptz_items(source(), camera, action, params);
    // Called only while the client lives.
    const async_cb logged = [this](int, const QJsonObject& object) {
        if (!object.isEmpty())
            log_ptz_response(source(), object);
    };
    QString error;
    requestPathAsync(QStringLiteral("/api/PTZ"), fields, logged, camera, error, QString(), true);
}

QJsonObject client::getPTZ(int camera, async_cb callback)
{
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera)}};
    QString error;
    if (!requestPathAsync(QStringLiteral("/api/getPTZ"), fields, callback, camera, error) && callback)
        callback(camera, QJsonObject());
    return QJsonObject();
}

} // namespace api
