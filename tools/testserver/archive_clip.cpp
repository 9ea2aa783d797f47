#include "archive_clip.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <mutex>

namespace testserver {

namespace {

// The largest description file read.
constexpr qint64 max_description_size = 4096;
constexpr int max_fps = 60;
constexpr double min_speed = 1.0 / 64;
constexpr double max_speed = 1024;
constexpr int ffmpeg_deadline_ms = 120000;
constexpr int block_width = archive_width / archive_columns;
constexpr int block_height = archive_height / archive_rows;

// Where made streams are kept; removed when the server ends.
QTemporaryDir& made_folder()
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("velunar-archive-XXXXXX")));
    return folder;
}

void draw_row(QByteArray& picture, int row, quint32 bits)
{
    for (int column = 0; column < archive_columns; ++column) {
        const bool on = (bits >> (archive_columns - 1 - column)) & 1U;
        const char value = on ? char(255) : char(0);
        for (int y = row * block_height; y < (row + 1) * block_height; ++y)
            memset(picture.data() + y * archive_width + column * block_width, value, size_t(block_width));
    }
}

} // namespace

bool is_archive_name(const QString& name)
{
    return name.endsWith(QLatin1String(".archive"));
}

std::optional<archive_description> read_archive(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_description_size) {
        *error = QStringLiteral("no archive description");
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    archive_description a;
    a.start = qint64(o.value(QStringLiteral("start")).toDouble(-1));
    a.end = qint64(o.value(QStringLiteral("end")).toDouble(-1));
    a.fps = o.value(QStringLiteral("fps")).toInt(a.fps);
    a.container = o.value(QStringLiteral("container")).toString(a.container);
    if (a.start < 0 || a.end <= a.start || a.end > 0xffffffffLL || a.fps < 1 || a.fps > max_fps
        || (a.container != QLatin1String("mpegts") && a.container != QLatin1String("flv"))) {
        *error = QStringLiteral("bad archive description");
        return std::nullopt;
    }
    return a;
}

QString make_archive_stream(const QString& description_path, const archive_description& archive, qint64 ts,
                            double speed, bool reverse, QString* error)
{
    if (!std::isfinite(speed) || speed < min_speed || speed > max_speed) {
        *error = QStringLiteral("bad speed");
        return QString();
    }
    // Forward: the pictures before the end; backwards: those down to the start.
    qint64 count = 0;
    if (!reverse && ts >= archive.start && ts < archive.end)
        count = qint64(std::ceil(double(archive.end - ts) * archive.fps / speed));
    else if (reverse && ts > archive.start && ts <= archive.end)
        count = qint64(std::floor(double(ts - archive.start) * archive.fps / speed)) + 1;
    if (count <= 0) {
        *error = QStringLiteral("no archive there");
        return QString();
    }
    count = std::min<qint64>(count, max_archive_pictures);

    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    QTemporaryDir& folder = made_folder();
    if (!folder.isValid()) {
        *error = QStringLiteral("no folder for made streams");
        return QString();
    }
    const QFileInfo description(description_path);
    const QString ext = archive.container == QLatin1String("flv") ? QStringLiteral("flv") : QStringLiteral("ts");
    const QString made = folder.filePath(QStringLiteral("%1-%2-%3-%4-%5-%6.%7")
                                             .arg(description.completeBaseName())
                                             .arg(description.lastModified().toMSecsSinceEpoch())
                                             .arg(ts)
                                             .arg(QString::number(speed, 'g', 6))
                                             .arg(reverse ? QStringLiteral("r") : QStringLiteral("f"))
                                             .arg(archive.start * 31 + archive.end * 7 + archive.fps)
                                             .arg(ext));
    if (QFileInfo::exists(made))
        return made;

    const QString raw_path = made + QStringLiteral(".gray");
    {
        QFile raw(raw_path);
        if (!raw.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write pictures");
            return QString();
        }
        QByteArray picture(archive_width * archive_height, char(0));
        for (qint64 n = 0; n < count; ++n) {
            const qint64 step_ms = llround(speed * double(n) * 1000.0 / archive.fps);
            const qint64 moment_ms = ts * 1000 + (reverse ? -step_ms : step_ms);
            const qint64 second = moment_ms >= 0 ? moment_ms / 1000 : (moment_ms - 999) / 1000;
            draw_row(picture, 0, quint32(second));
            draw_row(picture, 1, quint32(moment_ms - second * 1000));
            draw_row(picture, 2, quint32(n));
            draw_row(picture, 3, 0xAAAAAAAAU);
            if (raw.write(picture) != picture.size()) {
                *error = QStringLiteral("cannot write pictures");
                raw.remove();
                return QString();
            }
        }
    }
    const QString part = made + QStringLiteral(".part");
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                  QStringLiteral("-s"), QStringLiteral("%1x%2").arg(archive_width).arg(archive_height),
                  QStringLiteral("-r"), QString::number(archive.fps), QStringLiteral("-i"), raw_path,
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("10"), QStringLiteral("-g"),
                  QString::number(archive.fps), QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-f"), archive.container, part});
    const bool made_ok = ffmpeg.waitForFinished(ffmpeg_deadline_ms) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
    if (!made_ok)
        ffmpeg.kill();
    QFile::remove(raw_path);
    if (!made_ok || !QFile::rename(part, made)) {
        *error = QStringLiteral("ffmpeg failed: %1").arg(QString::fromUtf8(ffmpeg.readAllStandardError()).left(200));
        QFile::remove(part);
        return QString();
    }
    return made;
}

} // namespace testserver
