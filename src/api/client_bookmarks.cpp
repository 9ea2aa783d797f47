// api::client: archive bookmarks (add, edit, delete). Like the guard zones these
// check replies strictly and throw.
#include "api/client.h"

#include "api/exceptions.h"
#include "api/user_info.h"
#include "core/logs/journal.h"

namespace api {

namespace {

// The server's own refusal: a non-zero "ErrorCode" or a non-empty "Error".
void check_server_error(const QString& tag, const QJsonObject& object)
{
    const int code = object.value(QStringLiteral("ErrorCode")).toInt();
    const QString text = object.value(QStringLiteral("Error")).toString();
    if (code == 0 && text.isEmpty())
        return;
    throw operation_exception(tag, text.isEmpty() ? QStringLiteral("Server error, code %1").arg(code) : text);
}

} // namespace

void client::require_bookmarks(const QString& tag) const
{
    if (!getUserInfo().bookmarks_enabled)
        throw operation_exception(tag, QStringLiteral("Bookmarks are not enabled"));
}

QJsonObject client::bookmark_request(const QString& tag, const QString& path, const form_items& fields,
                                     bool transport_text)
{
    QJsonDocument reply;
    QString error;
    if (!requestPath(path, fields, reply, error))
        throw execution_exception(tag, transport_text ? error : QStringLiteral("Request failed"));
    if (!reply.isObject())
        throw execution_exception(tag, QStringLiteral("Expected object"));
    const QJsonObject object = reply.object();
    check_server_error(tag, object);
    return object;
}

void client::check_bookmark_result(const QString& tag, const QJsonObject& object)
{
    const QString key = QStringLiteral("Result");
    if (!object.contains(key)) {
        logs::journal::instance()->warning(logs::category::api, QString(), tag, QStringLiteral("No result element"),
                                           logs::flag::merge);
        return;
    }
    const int result = object.value(key).toInt();
    if (result != 1)
        throw operation_exception(tag, QStringLiteral("Bad result value: %1").arg(result));
}

quint64 client::add_archive_bookmark(const common::camera::ident& camera, const QDateTime& time,
                                     const QString& comment)
{
    const QString tag = QStringLiteral("add_archive_bookmark");
    require_bookmarks(tag);
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera.id)},
                            {QStringLiteral("TS"), QString::number(time.toSecsSinceEpoch())},
                            {QStringLiteral("Comment"), comment}};
    const QJsonObject object = bookmark_request(tag, QStringLiteral("/api/AddArchiveBookmark"), fields, false);
    if (!object.contains(QStringLiteral("ID")))
        throw operation_exception(tag, QStringLiteral("Object is missing element ID"));
    const double id = object.value(QStringLiteral("ID")).toDouble();
    // A negative, fractional-only or oversized number has no bookmark id.
    return id >= 0 && id < 18446744073709551616.0 ? static_cast<quint64>(id) : 0;
}

void client::edit_archive_bookmark(quint64 id, const QString& comment)
{
    const QString tag = QStringLiteral("edit_archive_bookmark");
    require_bookmarks(tag);
    const form_items fields{{QStringLiteral("ID"), QString::number(id)}, {QStringLiteral("Comment"), comment}};
    check_bookmark_result(tag, bookmark_request(tag, QStringLiteral("/api/EditArchiveBookmark"), fields, false));
}

void client::delete_archive_bookmark(quint64 id)
{
    const QString tag = QStringLiteral("delete_archive_bookmark");
    require_bookmarks(tag);
    const form_items fields{{QStringLiteral("ID"), QString::number(id)}};
    check_bookmark_result(tag, bookmark_request(tag, QStringLiteral("/api/DeleteArchiveBookmark"), fields, true));
}

} // namespace api
