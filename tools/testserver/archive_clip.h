// A made archive: a stretch of recorded time described by a small JSON file in the
// media folder, streamed from the moment, at the speed and in the direction a stream
// address asks, with the moment of each picture readable from the picture itself.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace testserver {

// The picture: archive_width x archive_height, rows of 32 blocks, each block white
// (bit 1) or black (bit 0), the highest bit first.
//   row 0: the picture's moment, whole seconds as "TS" counts them
//   row 1: the milliseconds of that moment (the low 10 bits)
//   row 2: the picture's number in the stream, from 0
//   row 3: 1010... (tells a picture of this kind)
constexpr int archive_width = 256;
constexpr int archive_height = 64;
constexpr int archive_rows = 4;
constexpr int archive_columns = 32;
// A made stream holds at most this many pictures (later ones are left out).
constexpr int max_archive_pictures = 20000;

// A stretch of the archive with nothing recorded: the moments strictly between
// from and to (seconds as "TS" counts them).
struct archive_gap {
    qint64 from = 0;
    qint64 to = 0;
};
// At most this many gaps in a description.
constexpr int max_archive_gaps = 16;

// "<name>.archive" in the media folder: {"start": s, "end": s, "fps": n,
// "container": "mpegts" | "flv", "gaps": [[from, to], ...], "on_the_fly": false,
// "in_band": true}; start, end and gaps in seconds as "TS" counts them.
struct archive_description {
    qint64 start = 0;
    qint64 end = 0;
    int fps = 10;
    QString container = QStringLiteral("mpegts");
    // A stream steps over a gap to the next recorded moment that way, its own time
    // running on without a jump.
    QList<archive_gap> gaps;
    // Sent as a stream made while it is sent: no Content-Length, the connection
    // closed at its end.
    bool on_the_fly = false;
    // FLV: the H.264 parameter sets also in band before every key frame, as a
    // camera's stream has them; false leaves them in the sequence header alone.
    bool in_band = true;
};

// Whether a clip name names an archive description.
bool is_archive_name(const QString& name);

// Reads a description; nullopt (and why, in error) when it is no valid one.
std::optional<archive_description> read_archive(const QString& path, QString* error);

// The stream of the archive from `ts` at `speed` (archive seconds per second of
// stream), backwards to its start when reverse, else on to its end: made once by the
// ffmpeg command and kept for the life of the server. An empty path when nothing of
// the archive lies that way (error says so) or ffmpeg fails.
QString make_archive_stream(const QString& description_path, const archive_description& archive, qint64 ts,
                            double speed, bool reverse, QString* error);

} // namespace testserver
