#include "archive_clip.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <mutex>
#include <vector>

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

// Tells made streams of different descriptions apart in their file names.
quint64 description_key(const archive_description& archive)
{
    quint64 key = quint64(archive.start) * 31 + quint64(archive.end) * 7 + quint64(archive.fps);
    for (const archive_gap& gap : archive.gaps)
        key = key * 1000003 + quint64(gap.from) * 13 + quint64(gap.to);
    return key * 4 + (archive.in_band ? 2 : 0) + (archive.on_the_fly ? 1 : 0);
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
    a.on_the_fly = o.value(QStringLiteral("on_the_fly")).toBool(false);
    a.in_band = o.value(QStringLiteral("in_band")).toBool(true);
    const QJsonArray gaps = o.value(QStringLiteral("gaps")).toArray();
    bool gaps_ok = gaps.size() <= max_archive_gaps;
    for (const QJsonValue& v : gaps) {
        const QJsonArray pair = v.toArray();
        const archive_gap gap{qint64(pair.at(0).toDouble(-1)), qint64(pair.at(1).toDouble(-1))};
        if (pair.size() != 2 || gap.from <= a.start || gap.to <= gap.from || gap.to >= a.end
            || (!a.gaps.isEmpty() && gap.from <= a.gaps.last().to))
            gaps_ok = false;
        a.gaps.append(gap);
    }
    if (a.start < 0 || a.end <= a.start || a.end > 0xffffffffLL || a.fps < 1 || a.fps > max_fps
        || (a.container != QLatin1String("mpegts") && a.container != QLatin1String("flv")) || !gaps_ok) {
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
    // The pictures' moments in milliseconds: forward those before the end, backwards
    // those down to the start; a step into a gap lands on its far side.
    const auto in_gap = [&archive](qint64 ms) {
        for (const archive_gap& gap : archive.gaps) {
            if (ms > gap.from * 1000 && ms < gap.to * 1000)
                return &gap;
        }
        return static_cast<const archive_gap*>(nullptr);
    };
    std::vector<qint64> moments;
    // The start itself is recorded: backwards from it lies its one picture.
    if ((!reverse && ts >= archive.start && ts < archive.end) || (reverse && ts >= archive.start && ts <= archive.end)) {
        // Steps counted from the stream's start or from the last gap stepped over.
        qint64 base = ts * 1000;
        qint64 steps = 0;
        while (moments.size() < size_t(max_archive_pictures)) {
            const qint64 step_ms = llround(speed * double(steps) * 1000.0 / archive.fps);
            qint64 ms = base + (reverse ? -step_ms : step_ms);
            if (const archive_gap* gap = in_gap(ms)) {
                ms = reverse ? gap->from * 1000 : gap->to * 1000;
                base = ms;
                steps = 0;
            }
            if (reverse ? ms < archive.start * 1000 : ms >= archive.end * 1000)
                break;
            moments.push_back(ms);
            ++steps;
        }
    }
    const qint64 count = qint64(moments.size());
    if (count <= 0) {
        *error = QStringLiteral("no archive there");
        return QString();
    }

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
                                             .arg(description_key(archive))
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
            const qint64 moment_ms = moments[size_t(n)];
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
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                          QStringLiteral("-s"), QStringLiteral("%1x%2").arg(archive_width).arg(archive_height),
                          QStringLiteral("-r"), QString::number(archive.fps), QStringLiteral("-i"), raw_path,
                          QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("10"), QStringLiteral("-g"),
                          QString::number(archive.fps), QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p")};
    // FLV keeps the parameter sets in its sequence header; a camera's stream also
    // sends them before every key frame.
    if (archive.container == QLatin1String("flv") && archive.in_band)
        arguments << QStringLiteral("-bsf:v") << QStringLiteral("dump_extra=freq=keyframe");
    arguments << QStringLiteral("-f") << archive.container << part;
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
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
