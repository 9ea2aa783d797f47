// api::client: the addresses of live and archive streams, of archive clips and of
// snapshots, which the players, downloads and previews fetch themselves.
#include "api/client.h"

#include "api/client_local.h"
#include "api/form_encoding.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>

namespace api {

namespace {

// "TS" of an archive moment: the instant at which the server's clock (offset
// server_offset east of UTC) shows time's wall-clock reading. Unsigned 32-bit
// arithmetic that wraps around, as the server reads it. Callers refuse an invalid
// time before they get here.
quint32 archive_timestamp(const QDateTime& time, int server_offset)
{
    const quint32 seconds = time.isValid() ? static_cast<quint32>(time.toSecsSinceEpoch()) : 0U;
    const quint32 own_offset = time.isValid() ? static_cast<quint32>(time.offsetFromUtc()) : 0U;
    return seconds + own_offset - static_cast<quint32>(server_offset);
}

// Told to callers for a moment that does not exist (an invalid date-time, such as a
// local time in a daylight-saving gap): nothing is asked for it.
const QString invalid_moment = QStringLiteral("Недопустимое время архива");

bool refuse_invalid_moment(const QString& source, const QString& function, const QDateTime& time, QString& error)
{
    if (time.isValid())
        return false;
    error = invalid_moment;
    journal()->warning(logs::category::api, source, function,
                       QStringLiteral("Refused an invalid archive time (%1)").arg(time.toString(Qt::ISODate)),
                       logs::flag::merge);
    return true;
}

void add_archive_moment(form_items& fields, quint32 timestamp, int server_offset)
{
    fields.append({QStringLiteral("TS"), QString::number(timestamp)});
    fields.append({QStringLiteral("TZ"), QString::number(server_offset)});
}

// The address in a reply's "URL": a text with "://" is one; any other text is a
// message from the server, which goes to error.
QString address_of(const QJsonObject& object, QString& error)
{
    const QString text = object.value(QStringLiteral("URL")).toVariant().toString();
    if (text.contains(QLatin1String("://")))
        return text;
    error = text;
    return QString();
}

} // namespace

QString client::getTranslationURL(int camera, const QDateTime& time, const QString& format, bool light_stream,
                                  double speed, QString& error, bool reverse)
{
    const bool archive = !time.isNull();
    if (archive && refuse_invalid_moment(source(), QStringLiteral("getTranslationURL"), time, error))
        return QString();
    form_items fields{{QStringLiteral("CameraID"), QString::number(camera)},
                      {QStringLiteral("Speed"), archive ? QString::number(speed, 'g', 6) : QStringLiteral("0")}};
    if (archive) {
        const int server_offset = getTimeOffset();
        const quint32 timestamp = archive_timestamp(time, server_offset);
        journal()->debug(logs::category::api, source(), QStringLiteral("getTranslationURL"),
                         QStringLiteral("Camera %1, timestamp %2, tz %3, speed %4")
                             .arg(camera)
                             .arg(timestamp)
                             .arg(server_offset)
                             .arg(QString::number(speed, 'g', QLocale::FloatingPointShortest)),
                         logs::flag::merge);
        add_archive_moment(fields, timestamp, server_offset);
    }
    fields.append({QStringLiteral("Format"), format});
    fields.append({QStringLiteral("LightStream"), flag_text(light_stream)});
    if (reverse)
        fields.append({QStringLiteral("Reverse"), QStringLiteral("1")});

    QJsonDocument reply;
    if (!requestPath(QStringLiteral("/api/getTranslationURL"), fields, reply, error))
        return QString();
    const QJsonObject object = reply.object();
    if (object.isEmpty())
        return QString();
    if (object.contains(QStringLiteral("Error"))) {
        error = object.value(QStringLiteral("Error")).toVariant().toString();
        return QString();
    }
    if (!object.contains(QStringLiteral("URL")))
        return QString();
    return address_of(object, error);
}

void client::close_translation(const QString& url)
{
    const QString function = QStringLiteral("close_translation");
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/StopTranslation"), {{QStringLiteral("URL"), url}}, reply, error))
        return;
    const QJsonObject object = reply.object();
    QString problem;
    if (object.isEmpty()) {
        problem = QStringLiteral("Empty response object");
    } else if (!object.contains(QStringLiteral("Result"))) {
        problem = QStringLiteral("No result element");
    } else {
        // Only a number other than 0 counts: a boolean true reads as 0.
        const QJsonValue result = object.value(QStringLiteral("Result"));
        if (result.toInt() == 0) {
            QString shown;
            QDebug(&shown).nospace() << result;
            problem = QStringLiteral("Bad result: %1").arg(shown);
        }
    }
    if (!problem.isEmpty())
        journal()->warning(logs::category::api, QString(), function, problem, logs::flag::merge);
}

QString client::getDownloadURL(int camera, const QDateTime& start, int minutes, const QString& container,
                               QString& error)
{
    if (refuse_invalid_moment(source(), QStringLiteral("getDownloadURL"), start, error))
        return QString();
    const int server_offset = getTimeOffset();
    form_items fields{{QStringLiteral("CameraID"), QString::number(camera)}};
    add_archive_moment(fields, archive_timestamp(start, server_offset), server_offset);
    fields.append({QStringLiteral("Duration"), QString::number(minutes)});
    fields.append({QStringLiteral("Container"), container});

    QJsonDocument reply;
    if (!requestPath(QStringLiteral("/api/getDownloadURL"), fields, reply, error))
        return QString();
    const QJsonObject object = reply.object();
    if (object.isEmpty() || !object.contains(QStringLiteral("URL")))
        return QString();
    return address_of(object, error);
}

QByteArray client::GetCameraArchiveImage(int camera, const QDateTime& time)
{
    QString refused;
    if (!time.isNull() && refuse_invalid_moment(source(), QStringLiteral("GetCameraArchiveImage"), time, refused))
        return QByteArray();
    form_items fields{{QStringLiteral("CameraID"), QString::number(camera)},
                      {QStringLiteral("SessionID"), getSessionID()}};
    if (!time.isNull()) {
        const int server_offset = getTimeOffset();
        add_archive_moment(fields, archive_timestamp(time, server_offset), server_offset);
    }
    return download_data(QStringLiteral("/api/GetCameraArchiveImage"), fields);
}

url_request client::getCameraOnlineImage(int camera, unsigned quality)
{
    const session s = snapshot();
    url_request out;
    out.url = QUrl(QStringLiteral("%1://%2%3").arg(s.scheme, s.address, QStringLiteral("/api/GetCameraOnlineImage")),
                   QUrl::TolerantMode);
    out.query.addQueryItem(QStringLiteral("bits"), QStringLiteral("x64"));
    out.query.addQueryItem(QStringLiteral("CameraID"), QString::number(camera));
    out.query.addQueryItem(QStringLiteral("SessionID"), s.session_id);
    out.query.addQueryItem(QStringLiteral("UserAgent"), QStringLiteral("Windows"));
    out.query.addQueryItem(QStringLiteral("UserAgentVersion"), QStringLiteral("2"));
    if (quality >= 1 && quality <= 31)
        out.query.addQueryItem(QStringLiteral("Qscale"), QString::number(quality));
    journal()->debug(logs::category::api, s.address, QStringLiteral("getCameraOnlineImage_v2"),
                     QStringLiteral("Formed URL \"%1\"").arg(out.url.toString()), logs::flag::merge);
    return out;
}

} // namespace api
