#include "media_routes.h"

#include "archive_clip.h"
#include "control.h"
#include "form.h"
#include "http_json.h"
#include "transport.h"

#include <QtCore/QDir>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace testserver {

namespace {

// Bytes read and sent per step; a live clip is paced step by step.
constexpr size_t chunk_size = 16 * 1024;
// Clips are at most this big.
constexpr qint64 max_clip_size = 512LL * 1024 * 1024;

// The clip's duration in seconds, asked of ffprobe once per file (0 when unknown).
double clip_seconds(const QString& path)
{
    static std::mutex lock;
    static QHash<QString, double> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (known.contains(path))
            return known.value(path);
    }
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), path});
    double seconds = 0;
    if (probe.waitForFinished(30000) && probe.exitCode() == 0)
        seconds = std::max(0.0, QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble());
    std::lock_guard<std::mutex> guard(lock);
    known.insert(path, seconds);
    return seconds;
}

// Where each tag of an FLV clip begins and when it is due, in milliseconds of the
// clip: its time stamp's step from the tag before, a step back or over a second
// counting nothing (a jump). Asked once per file; empty when the file is no FLV.
struct flv_tag_time {
    qint64 at = 0;
    qint64 due_ms = 0;
};
using flv_tag_times = std::vector<flv_tag_time>;
// A clip with more tags than this is paced by its bytes.
constexpr size_t max_paced_tags = 4 * 1024 * 1024;

std::shared_ptr<const flv_tag_times> flv_times(const QString& path)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const flv_tag_times>> known;
    // A file written anew under the same name is read anew.
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1 %2 %3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    {
        std::lock_guard<std::mutex> guard(lock);
        if (known.contains(key))
            return known.value(key);
    }
    auto times = std::make_shared<flv_tag_times>();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(3) == "FLV") {
        const qint64 size = file.size();
        qint64 at = 13; // the header and the first size field
        qint64 last_ms = -1;
        qint64 due = 0;
        while (at + 11 <= size && times->size() < max_paced_tags) {
            if (!file.seek(at))
                break;
            const QByteArray head = file.read(11);
            if (head.size() < 11)
                break;
            const auto byte = [&](int i) { return qint64(uint8_t(head.at(i))); };
            const qint64 ms = (byte(7) << 24) | (byte(4) << 16) | (byte(5) << 8) | byte(6);
            if (last_ms >= 0 && ms >= last_ms && ms - last_ms <= 1000)
                due += ms - last_ms;
            last_ms = ms;
            times->push_back({at, due});
            at += 11 + ((byte(1) << 16) | (byte(2) << 8) | byte(3)) + 4;
        }
        if (times->size() >= max_paced_tags)
            times->clear();
    }
    std::lock_guard<std::mutex> guard(lock);
    known.insert(key, times);
    return times;
}

struct stream_state {
    QFile file;
    bool live = false;
    double seconds = 0;
    qint64 size = 0;
    std::optional<uint64_t> stall_after;
    std::optional<uint64_t> cut_after;
    bool started = false;
    size_t first_offset = 0; // a range request starts inside the clip
    std::chrono::steady_clock::time_point start;
    std::shared_ptr<const flv_tag_times> tags; // a live FLV clip: paced by its tags
    qint64 first_due_ms = 0;
};

// The tag of `tags` that holds `offset` (-1: the header before the first).
std::ptrdiff_t tag_at(const flv_tag_times& tags, qint64 offset)
{
    const auto after = std::upper_bound(tags.begin(), tags.end(), offset,
                                        [](qint64 o, const flv_tag_time& t) { return o < t.at; });
    return (after - tags.begin()) - 1;
}

// An FLV file an encoder is still writing, relayed as a live server does: the
// header and the tags before the first picture (metadata, sequence headers), then
// the tags from the latest key frame on, then what the encoder adds, as it comes.
// The file is read as [header 9][size 4] then records of [tag header 11][data][size 4].
struct follow_state {
    QFile file;
    bool started = false;
    qint64 at = 0; // the next byte to send
};

constexpr qint64 flv_head = 13;
constexpr qint64 flv_tag_head = 11;
// How long a relay waits for the encoder's first key frame, and how often it looks
// for new bytes.
constexpr int follow_start_ms = 20000;
constexpr int follow_poll_ms = 2;

QByteArray read_at(QFile& file, qint64 at, qint64 length)
{
    if (!file.seek(at))
        return {};
    return file.read(length);
}

// The prelude's end and the record of the latest key frame in the tags written so far
// (-1: none yet).
std::pair<qint64, qint64> scan_flv(QFile& file)
{
    qint64 prelude_end = -1;
    qint64 last_key = -1;
    qint64 at = flv_head;
    const qint64 size = file.size();
    while (at + flv_tag_head <= size) {
        const QByteArray head = read_at(file, at, flv_tag_head + 2);
        if (head.size() < flv_tag_head + 2)
            break;
        const auto byte = [&](int i) { return uint8_t(head.at(i)); };
        const qint64 data = (qint64(byte(1)) << 16) | (qint64(byte(2)) << 8) | qint64(byte(3));
        const qint64 next = at + flv_tag_head + data + 4;
        if (next > size)
            break;
        const int type = byte(0) & 0x1f;
        const bool header_tag = type == 18 || ((type == 8 || type == 9) && byte(12) == 0);
        if (prelude_end < 0 && !header_tag)
            prelude_end = at;
        if (type == 9 && (byte(11) >> 4) == 1 && byte(12) == 1)
            last_key = at;
        at = next;
    }
    return {prelude_end, last_key};
}

void follow_clip(control& ctl, httplib::Response& res, const QString& path)
{
    auto state = std::make_shared<follow_state>();
    state->file.setFileName(path);
    if (!state->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        return;
    }
    res.set_chunked_content_provider("video/x-flv", [state, &ctl](size_t, httplib::DataSink& sink) {
        if (!state->started) {
            for (int waited = 0;; waited += 10) {
                const auto [prelude_end, last_key] = scan_flv(state->file);
                if (prelude_end > 0 && last_key > 0) {
                    const QByteArray prelude = read_at(state->file, 0, prelude_end);
                    if (prelude.size() != prelude_end || !sink.write(prelude.constData(), size_t(prelude.size())))
                        return false;
                    state->at = last_key;
                    state->started = true;
                    break;
                }
                if (waited >= follow_start_ms || !ctl.wait(10))
                    return false;
            }
        }
        QByteArray bytes;
        while ((bytes = read_at(state->file, state->at, qint64(chunk_size))).isEmpty()) {
            if (!ctl.wait(follow_poll_ms))
                return false;
        }
        state->at += bytes.size();
        return sink.write(bytes.constData(), size_t(bytes.size()));
    });
}

// The made stream of an archive description for the request's "TS", "Speed" and
// "Reverse"; empty (why in error) when there is none. on_the_fly: the description
// has it sent as a stream made while it goes out.
QString archive_stream(const httplib::Request& req, const QString& description_path, bool live, QString* error,
                       bool* on_the_fly)
{
    if (live || !req.has_param("TS")) {
        *error = QStringLiteral("an archive plays from a moment (\"TS\")");
        return QString();
    }
    const std::optional<archive_description> archive = read_archive(description_path, error);
    if (!archive)
        return QString();
    *on_the_fly = archive->on_the_fly;
    bool ok = false;
    const qint64 ts = QString::fromStdString(req.get_param_value("TS")).toLongLong(&ok);
    if (!ok || ts < 0) {
        *error = QStringLiteral("bad \"TS\"");
        return QString();
    }
    double speed = 1.0;
    if (req.has_param("Speed")) {
        speed = QString::fromStdString(req.get_param_value("Speed")).toDouble(&ok);
        if (!ok) {
            *error = QStringLiteral("bad \"Speed\"");
            return QString();
        }
    }
    const std::string reverse = req.has_param("Reverse") ? req.get_param_value("Reverse") : std::string();
    return make_archive_stream(description_path, *archive, ts, speed, reverse == "1" || reverse == "true", error);
}

// Streams the clip of that name (empty: none, 404) as a live or an archive stream.
void serve_clip(control& ctl, const httplib::Request& req, httplib::Response& res, const std::string& name, bool live)
{
    {
        {
                 const std::optional<rule> forced = ctl.take_for(req, lower_ascii(req.path));
                 if (forced) {
                     if (!ctl.wait(forced->delay_ms)) {
                         res.status = 503;
                         res.set_content("server stopping", "text/plain");
                         return;
                     }
                     if (forced->drop != drop_kind::none) {
                         drop_connection(req, forced->drop == drop_kind::reset);
                         res.status = 500;
                         return;
                     }
                     if (forced->answers()) {
                         ctl.answer_with(*forced, res);
                         return;
                     }
                 }
                 const std::string folder = ctl.media_folder();
                 if (live && !folder.empty() && !name.empty() && ctl.media_followed(name)) {
                     follow_clip(ctl, res, QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name)));
                     return;
                 }
                 auto state = std::make_shared<stream_state>();
                 QString path = QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name));
                 bool on_the_fly = false;
                 if (!folder.empty() && is_archive_name(QString::fromStdString(name))) {
                     // A made archive: from the asked moment, at the asked speed and way.
                     QString why;
                     path = archive_stream(req, path, live, &why, &on_the_fly);
                     if (path.isEmpty()) {
                         send_json(res, QJsonObject{{QStringLiteral("error"), why}}, 404);
                         return;
                     }
                 }
                 state->file.setFileName(path);
                 if (folder.empty() || name.empty() || !state->file.open(QIODevice::ReadOnly) || state->file.size() > max_clip_size) {
                     send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
                     return;
                 }
                 state->size = state->file.size();
                 if (on_the_fly) {
                     // As a recording server sends a stream it makes while sending:
                     // no length, and the connection closed after the last byte.
                     res.set_content_provider("application/octet-stream", [state](size_t offset, httplib::DataSink& sink) {
                         if (!state->file.seek(qint64(offset)))
                             return false;
                         const QByteArray bytes = state->file.read(qint64(chunk_size));
                         return !bytes.isEmpty() && sink.write(bytes.constData(), size_t(bytes.size()));
                     });
                     return;
                 }
                 state->live = live;
                 if (state->live) {
                     state->seconds = clip_seconds(state->file.fileName());
                     state->tags = flv_times(state->file.fileName());
                     if (state->tags->empty())
                         state->tags.reset();
                 }
                 if (forced) {
                     state->stall_after = forced->stall_after;
                     state->cut_after = forced->cut_after;
                 }
                 const httplib::Request* request = &req;
                 res.set_content_provider(
                     size_t(state->size), "application/octet-stream",
                     [state, request, &ctl](size_t offset, size_t length, httplib::DataSink& sink) {
                         if (!state->started) {
                             state->started = true;
                             state->first_offset = offset;
                             state->start = std::chrono::steady_clock::now();
                             if (state->tags) {
                                 const std::ptrdiff_t first = tag_at(*state->tags, qint64(offset));
                                 state->first_due_ms = first < 0 ? 0 : state->tags->at(size_t(first)).due_ms;
                             }
                         }
                         // Stalls and cuts count the bytes of this answer.
                         const uint64_t sent = offset - state->first_offset;
                         size_t step = std::min(length, chunk_size);
                         std::optional<uint64_t> limit = state->stall_after ? state->stall_after : state->cut_after;
                         if (limit && sent >= *limit) {
                             if (state->cut_after) {
                                 drop_connection(*request, false);
                                 return false;
                             }
                             // Stalled: nothing more until the server stops.
                             while (ctl.wait(100)) {
                             }
                             return false;
                         }
                         if (limit)
                             step = std::min<size_t>(step, size_t(*limit - sent));
                         std::optional<std::chrono::steady_clock::time_point> due_at;
                         if (state->live && state->tags) {
                             // As a live server sends an encoder's tags: each at its time
                             // stamp, no byte of a later tag before it.
                             const flv_tag_times& tags = *state->tags;
                             const std::ptrdiff_t i = tag_at(tags, qint64(offset));
                             const qint64 due_ms = i < 0 ? 0 : tags.at(size_t(i)).due_ms - state->first_due_ms;
                             if (size_t(i + 1) < tags.size())
                                 step = std::min(step, size_t(tags.at(size_t(i + 1)).at - qint64(offset)));
                             due_at = state->start + std::chrono::milliseconds(std::max<qint64>(0, due_ms));
                         } else if (state->live && state->seconds > 0) {
                             const double due_s = double(sent) / double(state->size) * state->seconds;
                             due_at = state->start + std::chrono::microseconds(qint64(due_s * 1e6));
                         }
                         if (due_at) {
                             const auto now = std::chrono::steady_clock::now();
                             if (*due_at > now) {
                                 const int ms = int(std::chrono::duration_cast<std::chrono::microseconds>(*due_at - now).count()
                                                    + 999) / 1000;
                                 if (!ctl.wait(ms))
                                     return false;
                             }
                         }
                         if (!state->file.seek(qint64(offset)))
                             return false;
                         const QByteArray bytes = state->file.read(qint64(step));
                         if (bytes.isEmpty())
                             return false;
                         return sink.write(bytes.constData(), size_t(bytes.size()));
                     });
        }
    }
}

} // namespace

void add_media_routes(httplib::Server& http, control& ctl)
{
    http.Get(R"(/media/(archive|live)/([A-Za-z0-9_-][A-Za-z0-9._-]*))",
             [&ctl](const httplib::Request& req, httplib::Response& res) {
                 serve_clip(ctl, req, res, req.matches[2].str(), req.matches[1].str() == "live");
             });
    // The stream addresses the API makes: the camera's clip, live unless the
    // address names an archive moment ("TS").
    http.Get(R"(/media/(\d{1,9})/([A-Za-z0-9]+))", [&ctl](const httplib::Request& req, httplib::Response& res) {
        serve_clip(ctl, req, res, ctl.media_clip(std::stoi(req.matches[1].str())), !req.has_param("TS"));
    });
}

} // namespace testserver
