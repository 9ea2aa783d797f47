// api::client: the event journal, the event subjects and the archive index.
#include "api/client.h"

#include "api/form_encoding.h"
#include "core/logs/journal.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>
#include <vector>

namespace api {

namespace {

// The reply's list; empty when there is none, with the reason in fault (when given).
QJsonArray ask_array(client& c, const QString& path, const form_items& fields = form_items(),
                     client::list_fault* fault = nullptr)
{
    QJsonDocument reply;
    QString error;
    client::list_fault reason = client::list_fault::none;
    if (!c.requestPath(path, fields, reply, error))
        reason = client::list_fault::request;
    else if (!reply.isArray())
        reason = client::list_fault::not_a_list;
    if (fault)
        *fault = reason;
    return reason == client::list_fault::none ? reply.array() : QJsonArray();
}

// The wall-clock reading in the offset the date-time carries.
QString date_text(const QDateTime& value)
{
    return QLocale::c().toString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "[5, 12]" as join_ids writes it, of unsigned camera numbers; "[0]" for none.
QString camera_list_text(const common::camera::ident_list& cameras)
{
    if (cameras.isEmpty())
        return QStringLiteral("[0]");
    QStringList ids;
    for (const common::camera::ident& camera : cameras)
        ids << QString::number(camera.id);
    return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The camera lists of the parts of a request, each at most max_bytes once
// percent-encoded ("[", "]" and each ", " take three bytes a character).
QList<common::camera::ident_list> camera_list_parts(const common::camera::ident_list& cameras, int max_bytes)
{
    constexpr int brackets = 6;
    constexpr int separator = 6;
    QList<common::camera::ident_list> parts;
    common::camera::ident_list part;
    int bytes = brackets;
    for (const common::camera::ident& camera : cameras) {
        const int digits = QString::number(camera.id).size();
        const int added = part.isEmpty() ? digits : separator + digits;
        if (!part.isEmpty() && bytes + added > max_bytes) {
            parts.append(part);
            part.clear();
            bytes = brackets + digits;
        } else {
            bytes += added;
        }
        part.append(camera);
    }
    if (!part.isEmpty())
        parts.append(part);
    return parts;
}

// An event's "ID" as the unsigned 64-bit number the server means (0 when it is none).
quint64 event_id(const QJsonValue& event)
{
    const double id = event.toObject().value(QStringLiteral("ID")).toDouble();
    return id >= 0 && id < 18446744073709551616.0 ? quint64(id) : 0;
}

} // namespace

QJsonArray client::getEvents(const common::camera::ident_list& cameras, const QDateTime& upper, quint64 upper_id,
                             const QDateTime& lower, quint64 lower_id, int count, const QString& sort_order,
                             const QList<int>& subjects, list_fault* fault)
{
    const QList<common::camera::ident_list> parts = camera_list_parts(cameras, max_event_camera_list_bytes);
    if (parts.size() <= 1)
        return events_request(cameras, upper, upper_id, lower, lower_id, count, sort_order, subjects, fault);
    std::vector<QJsonValue> merged;
    for (const common::camera::ident_list& part : parts) {
        list_fault part_fault = list_fault::none;
        const QJsonArray page =
            events_request(part, upper, upper_id, lower, lower_id, count, sort_order, subjects, &part_fault);
        if (part_fault != list_fault::none) {
            if (fault)
                *fault = part_fault;
            return QJsonArray();
        }
        merged.insert(merged.end(), page.begin(), page.end());
    }
    const bool ascending = sort_order.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0;
    std::stable_sort(merged.begin(), merged.end(), [ascending](const QJsonValue& a, const QJsonValue& b) {
        return ascending ? event_id(a) < event_id(b) : event_id(b) < event_id(a);
    });
    QJsonArray result;
    for (const QJsonValue& event : merged) {
        if (count > 0 && result.size() >= count)
            break;
        result.append(event);
    }
    if (fault)
        *fault = list_fault::none;
    return result;
}

QJsonArray client::events_request(const common::camera::ident_list& cameras, const QDateTime& upper,
                                  quint64 upper_id, const QDateTime& lower, quint64 lower_id, int count,
                                  const QString& sort_order, const QList<int>& subjects, list_fault* fault)
{
    form_items fields;
    fields.append({QStringLiteral("UserAgent"), QStringLiteral("Windows")});
    fields.append({QStringLiteral("CameraIDList"), camera_list_text(cameras)});
    if (!upper.isNull())
        fields.append({QStringLiteral("UpperDate"), date_text(upper)});
    fields.append({QStringLiteral("UpperID"), QString::number(upper_id)});
    if (!lower.isNull())
        fields.append({QStringLiteral("LowerDate"), date_text(lower)});
    fields.append({QStringLiteral("LowerID"), QString::number(lower_id)});
    fields.append({QStringLiteral("Count"), QString::number(count)});
    if (!sort_order.isEmpty())
        fields.append({QStringLiteral("SortOrder"), sort_order});
    if (!subjects.isEmpty()) {
        const QString ids = join_ids(subjects);
        logs::journal::instance()->debug(logs::category::api, source(), QStringLiteral("getEvents"),
                                         QStringLiteral("Subject IDs: %1").arg(ids), logs::flag::merge);
        fields.append({QStringLiteral("FilterEventSubjectIDList"), ids});
    }
    return ask_array(*this, QStringLiteral("/api/getEvents"), fields, fault);
}

QJsonArray client::GetFilterEventSubjectIDsWithCameraIDs()
{
    return ask_array(*this, QStringLiteral("/api/GetFilterEventSubjectIDsWithCameraIDs"));
}

QJsonArray client::GetRecords(int camera, const QDateTime& from, const QDateTime& to)
{
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera)},
                            {QStringLiteral("From"), date_text(from)},
                            {QStringLiteral("To"), date_text(to)},
                            {QStringLiteral("Limit"), QString::number(max_records_per_answer)}};
    return ask_array(*this, QStringLiteral("/api/GetRecords"), fields);
}

} // namespace api
