#include "clip_routes.h"

#include "control.h"
#include "form.h"
#include "http_json.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <memory>

namespace testserver {

namespace {

// A clip is at most this many minutes long (the clip dialog's longest).
constexpr int max_clip_minutes = 99;
// How long ffmpeg may take to cut one clip: a start, and a time per minute of clip.
constexpr int cut_start_ms = 60000;
constexpr int cut_minute_ms = 10000;
// Bytes of a clip file sent per step.
constexpr qint64 clip_piece = 64 * 1024;
// The problem report's body: the client sends the journal's latest records (5 000 by
// default, about 1 MB as a form); this is the server's bound on any body.
constexpr size_t max_report_body = 4 * 1024 * 1024;

// The length of the camera's media in seconds, asked of ffprobe (0 when unknown).
double media_seconds(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return 0;
    const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// A plain decimal number of a query item; false when missing or not one.
bool query_number(const httplib::Request& req, const char* name, qint64& out)
{
    if (!req.has_param(name))
        return false;
    bool ok = false;
    out = QString::fromStdString(req.get_param_value(name)).toLongLong(&ok);
    return ok;
}

// The clip of `minutes` from the moment TS (seconds since 1970), cut from the
// camera's media played round and round (its time of day taken modulo its length):
// an MP4 of exactly that length, encoded anew (copied pictures would repeat their
// time stamps where the media starts over).
void cut_clip(control& ctl, const httplib::Request& req, httplib::Response& res, int camera)
{
    qint64 ts = 0;
    qint64 minutes = 0;
    if (!query_number(req, "TS", ts) || !query_number(req, "Duration", minutes) || minutes < 1
        || minutes > max_clip_minutes) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("TS and Duration (1-99 minutes) are required")}},
                  400);
        return;
    }
    const std::string folder = ctl.media_folder();
    const std::string name = ctl.media_clip(camera);
    const QString media = QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name));
    if (folder.empty() || name.empty() || !QFile::exists(media)) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}}, 404);
        return;
    }
    const double length = media_seconds(media);
    if (length <= 0) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("the camera's media has no length")}}, 500);
        return;
    }
    auto dir = std::make_shared<QTemporaryDir>();
    const QString out = dir->filePath(QStringLiteral("clip.mp4"));
    const double from = std::fmod(double(ts < 0 ? -ts : ts), length);
    QProcess cut;
    cut.setProcessChannelMode(QProcess::MergedChannels);
    cut.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
               QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-ss"), QString::number(from, 'f', 3),
               QStringLiteral("-i"), media, QStringLiteral("-t"), QString::number(minutes * 60), QStringLiteral("-map"),
               QStringLiteral("0:v:0"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
               QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p"), QStringLiteral("-movflags"),
               QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mp4"), out});
    const bool done = cut.waitForFinished(cut_start_ms + int(minutes) * cut_minute_ms) && cut.exitStatus() == QProcess::NormalExit && cut.exitCode() == 0;
    if (!done) {
        cut.kill();
        cut.waitForFinished(5000);
        res.status = 500;
        res.set_content("ffmpeg failed: " + QString::fromLocal8Bit(cut.readAll()).toStdString(), "text/plain");
        return;
    }
    auto file = std::make_shared<QFile>(out);
    if (!file->open(QIODevice::ReadOnly)) {
        send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("the cut clip cannot be read")}}, 500);
        return;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"clip.mp4\"");
    // The folder goes with the last piece sent.
    res.set_content_provider(size_t(file->size()), "video/mp4",
                             [dir, file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (!file->seek(qint64(offset)))
                                     return false;
                                 const QByteArray bytes = file->read(qMin<qint64>(qint64(length), clip_piece));
                                 return !bytes.isEmpty() && sink.write(bytes.constData(), size_t(bytes.size()));
                             });
}

// "/api/uploadWinClientFeedback" in any letter case.
std::string any_case(const std::string& path)
{
    std::string pattern;
    for (const char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            pattern += '[';
            pattern += char(c | 0x20);
            pattern += char(c & ~0x20);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

} // namespace

void add_clip_routes(httplib::Server& http, control& ctl)
{
    http.Get(R"(/media/(\d{1,9})/clip\.mp4)", [&ctl](const httplib::Request& req, httplib::Response& res) {
        const int camera = std::stoi(req.matches[1].str());
        ctl.serve(req, lower_ascii(req.path), res, [&](httplib::Response& out) { cut_clip(ctl, req, out, camera); });
    });

    // The report is read here: the library takes no form body over 8 KiB. A body over
    // the bound is logged as far as it came, and refused with 413.
    http.Post(any_case("/api/uploadWinClientFeedback"),
              [&ctl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  httplib::Request full = req;
                  bool fits = true;
                  const bool read = reader([&](const char* data, size_t size) {
                      fits = full.body.size() + size <= max_report_body;
                      if (fits)
                          full.body.append(data, size);
                      return fits;
                  });
                  if (!fits || !read) {
                      ctl.record(full, QJsonObject{{QStringLiteral("refused"), QStringLiteral("body too large")}});
                      send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("too large")}}, 413);
                      return;
                  }
                  ctl.serve(full, "/api/uploadwinclientfeedback", res, [&full](httplib::Response& out) {
                      const form_pairs pairs = decode_form(full.body);
                      const std::string* message = form_value(pairs, "message");
                      if (message && !message->empty())
                          send_json(out, QJsonObject{{QStringLiteral("Result"), true}});
                      else
                          send_json(out, QJsonObject{{QStringLiteral("Result"), false},
                                                     {QStringLiteral("Error"), QStringLiteral("Empty report")}});
                  });
              });
}

} // namespace testserver
