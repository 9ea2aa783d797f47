#include "settings/download.h"

#include "serialization/json_forms.h"

namespace settings {

namespace {

const QString added_ts_key = QStringLiteral("added_ts");
const QString bytes_downloaded_key = QStringLiteral("bytes_downloaded");
const QString bytes_total_key = QStringLiteral("bytes_total");
const QString finish_ts_key = QStringLiteral("finish_ts");
const QString metainfo_key = QStringLiteral("metainfo");
const QString outcome_key = QStringLiteral("outcome");
const QString source_key = QStringLiteral("source");
const QString start_ts_key = QStringLiteral("start_ts");
const QString target_key = QStringLiteral("target");

const QString archive_date_key = QStringLiteral("archive_date");
const QString archive_duration_key = QStringLiteral("archive_duration");
const QString camera_id_key = QStringLiteral("camera_id");
const QString camera_name_key = QStringLiteral("camera_name");

const QString state_key = QStringLiteral("state");
const QString failure_key = QStringLiteral("failure");
const QString detail_key = QStringLiteral("detail");

// ISO 8601 with milliseconds; an empty or unparsable text is the null time.
QDateTime read_time(const QJsonObject& object, const QString& key)
{
    const QDateTime time = QDateTime::fromString(object.value(key).toString(), Qt::ISODateWithMs);
    return time.isValid() ? time : QDateTime();
}

QString time_text(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

} // namespace

void download::metainfo::read(const QJsonObject& object)
{
    read_field_or_zero(object, archive_duration_key, archive_duration);
    archive_date = read_time(object, archive_date_key);
    camera_id = common::camera::ident();
    camera_id.read(object.value(camera_id_key).toObject());
    read_field_or_zero(object, camera_name_key, camera_name);
}

QJsonObject download::metainfo::write() const
{
    return {{archive_date_key, time_text(archive_date)},
            {archive_duration_key, archive_duration},
            {camera_id_key, camera_id.write()},
            {camera_name_key, camera_name}};
}

void download::outcome::read(const QJsonObject& object)
{
    state = object.value(state_key).toString();
    failure = object.value(failure_key).toString();
    detail = object.value(detail_key).toString();
}

QJsonObject download::outcome::write() const
{
    QJsonObject object{{state_key, state}};
    if (!failure.isEmpty())
        object.insert(failure_key, failure);
    if (!detail.isEmpty())
        object.insert(detail_key, detail);
    return object;
}

void download::read(const QJsonObject& object)
{
    if (object.contains(metainfo_key))
        metainfo.read(object.value(metainfo_key).toObject());
    if (object.contains(outcome_key))
        outcome.read(object.value(outcome_key).toObject());
    read_truncated(object, bytes_downloaded_key, bytes_downloaded);
    read_truncated(object, bytes_total_key, bytes_total);
    added_ts = read_time(object, added_ts_key);
    start_ts = read_time(object, start_ts_key);
    finish_ts = read_time(object, finish_ts_key);
    source = QUrl(object.value(source_key).toString(), QUrl::TolerantMode);
    read_field_or_zero(object, target_key, target);
}

QJsonObject download::write() const
{
    const bool clip = is_clip();
    QJsonObject object{{added_ts_key, time_text(added_ts)},
                       {bytes_downloaded_key, static_cast<double>(bytes_downloaded)},
                       {bytes_total_key, static_cast<double>(bytes_total)},
                       {finish_ts_key, time_text(finish_ts)},
                       {source_key, clip ? QString() : source.toString()},
                       {start_ts_key, time_text(start_ts)},
                       {target_key, target}};
    if (clip)
        object.insert(metainfo_key, metainfo.write());
    if (outcome.is_known())
        object.insert(outcome_key, outcome.write());
    return object;
}

} // namespace settings
