#include "player/flv_reader.h"

#include <QtCore/QMap>
#include <QtCore/QMutexLocker>
#include <QtCore/QSet>

#include <cmath>
#include <cstring>
#include <limits>

namespace player {

namespace {

using level = logs::message_level;

const QByteArray start_code("\x00\x00\x00\x01", 4);

quint32 be16(const char* p)
{
    return (quint32(quint8(p[0])) << 8) | quint8(p[1]);
}

quint32 be24(const char* p)
{
    return (quint32(quint8(p[0])) << 16) | (quint32(quint8(p[1])) << 8) | quint8(p[2]);
}

quint32 be32(const char* p)
{
    return (be16(p) << 16) | be16(p + 2);
}

double be_double(const char* p)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | quint8(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An AMF0 value as the metadata uses it: a number (booleans too) or a string.
struct amf_value {
    bool is_number = false;
    double number = 0;
    QString text;
};

using amf_map = QMap<QString, amf_value>;

// Reads name/value pairs from `o` until the end marker, an unknown type or a
// length past the data; keeps what was read before stopping.
void read_ecma_fields(flv_reader::sink& s, const char* data, int size, qint64 o, amf_map* out)
{
    while (o < size) {
        if (o + 2 > size)
            return;
        const qint64 name_size = be16(data + o);
        if (o + 2 + name_size > size)
            return;
        const QString name = QString::fromUtf8(data + o + 2, int(name_size));
        o += name_size + 2;
        if (o >= size)
            return;
        const int marker = quint8(data[o]);
        o += 1;
        amf_value v;
        switch (marker) {
        case 0:
            if (o + 8 > size)
                return;
            v.is_number = true;
            v.number = be_double(data + o);
            o += 8;
            break;
        case 1:
            if (o + 1 > size)
                return;
            v.is_number = true;
            v.number = qint8(data[o]);
            o += 1;
            break;
        case 2: {
            if (o + 2 > size)
                return;
            const qint64 text_size = be16(data + o);
            if (o + 2 + text_size > size)
                return;
            v.text = QString::fromUtf8(data + o + 2, int(text_size));
            o += text_size + 2;
            break;
        }
        case 9:
            return;
        default:
            s.log(level::warning, true, QStringLiteral("read_ecma_fields"),
                  QStringLiteral("Unknown metatype @ %1: %2").arg(o).arg(marker));
            return;
        }
        out->insert(name, v);
    }
}

amf_map read_ecma(flv_reader::sink& s, const char* data, int size, qint64 o)
{
    amf_map fields;
    if (o + 5 > size)
        return fields;
    const quint32 count = be32(data + o);
    read_ecma_fields(s, data, size, o + 4, &fields);
    if (quint32(fields.size()) != count)
        s.log(level::error, true, QStringLiteral("read_ecma"),
              QStringLiteral("ECMA array mismatch: got %1 instead of %2").arg(fields.size()).arg(count));
    return fields;
}

// A number that is finite and, truncated, fits the range.
bool to_int(const amf_value& v, double low, double high, int* out)
{
    if (!v.is_number || !std::isfinite(v.number))
        return false;
    const double t = std::trunc(v.number);
    if (t < low || t > high)
        return false;
    *out = int(t);
    return true;
}

} // namespace

flv_reader::flv_reader(sink& s)
    : sink_(s)
{
}

void flv_reader::set_screen_record(bool on)
{
    QMutexLocker lock(&mutex_);
    screen_record_ = on;
}

int flv_reader::buffered() const
{
    QMutexLocker lock(&mutex_);
    return buffer_.size();
}

bool flv_reader::started() const
{
    QMutexLocker lock(&mutex_);
    return started_;
}

int flv_reader::video_codec_id() const
{
    QMutexLocker lock(&mutex_);
    return video_codec_id_;
}

int flv_reader::audio_codec_id() const
{
    QMutexLocker lock(&mutex_);
    return audio_codec_id_;
}

QByteArray flv_reader::sps() const
{
    QMutexLocker lock(&mutex_);
    return sps_;
}

QByteArray flv_reader::pps() const
{
    QMutexLocker lock(&mutex_);
    return pps_;
}

flv_reader::status flv_reader::feed(const QByteArray& chunk)
{
    QMutexLocker lock(&mutex_);
    if (bad_signature_)
        return status::bad_signature;
    if (no_video_)
        return status::no_video;
    if (buffer_.isEmpty())
        buffer_ = chunk;
    else
        buffer_.append(chunk);
    pos_ = 0;
    if (!header_read_) {
        if (!read_header()) {
            compact();
            if (no_video_)
                return status::no_video;
            return bad_signature_ ? status::bad_signature : status::reading;
        }
        header_read_ = true;
    }
    while (read_packet()) {
    }
    compact();
    return status::reading;
}

void flv_reader::end_of_stream()
{
    QMutexLocker lock(&mutex_);
    flush_unit();
}

int flv_reader::left() const
{
    return buffer_.size() - pos_;
}

const char* flv_reader::at(int offset) const
{
    return buffer_.constData() + pos_ + offset;
}

void flv_reader::consume(int n)
{
    pos_ += qMin(n, left());
}

void flv_reader::compact()
{
    // Once per chunk: what the tags of this chunk used goes in one move.
    if (pos_ > 0)
        buffer_.remove(0, pos_);
    pos_ = 0;
}

bool flv_reader::read_header()
{
    if (left() < file_header_size)
        return false;
    if (std::memcmp(at(0), "FLV", 3) != 0) {
        sink_.log(level::error, false, QStringLiteral("read_flv_header"),
                  QStringLiteral("Bad signature, not FLV: %1").arg(QString::fromLatin1(at(0), 3)));
        bad_signature_ = true;
        buffer_.clear();
        pos_ = 0;
        return false;
    }
    // The type flags: 0x04 sound, 0x01 video.
    const quint8 flags = quint8(*at(4));
    if ((flags & 0x01) == 0 && (flags & 0x04) != 0) {
        sink_.log(level::warning, false, QStringLiteral("read_flv_header"),
                  QStringLiteral("The stream has sound and no video (flags 0x%1)").arg(flags, 2, 16, QLatin1Char('0')));
        no_video_ = true;
        buffer_.clear();
        pos_ = 0;
        return false;
    }
    // A data offset past the buffer removes what there is; the tags follow it.
    const quint32 offset = be32(at(5));
    consume(int(qMin<quint32>(offset, quint32(left()))));
    return true;
}

bool flv_reader::fill(int offset, tag_header* h)
{
    if (left() - offset < tag_header_size)
        return false;
    const char* p = at(offset);
    const int type = quint8(p[4]);
    if (type != audio_tag && type != video_tag && type != script_tag) {
        sink_.log(level::error, true, QStringLiteral("fill"), QStringLiteral("Unknown tag type: %1").arg(type));
        return false;
    }
    h->type = type;
    h->data_size = int(be24(p + 5));
    h->timestamp = (quint32(quint8(p[11])) << 24) | be24(p + 8);
    return true;
}

bool flv_reader::read_packet()
{
    if (left() < tag_header_size)
        return false;
    tag_header h;
    if (!fill(0, &h)) {
        empty_run_ = false;
        recover();
        return false;
    }
    if (qint64(left()) < qint64(h.data_size) + tag_header_size)
        return false;
    if (h.data_size == 0) {
        // Only an audio tag may be empty. A run of empty tags is one fault, however
        // long it is, and is not logged tag by tag.
        const bool ok = h.type == audio_tag && read_audio(at(tag_header_size), 0, h.timestamp);
        if (!ok && !empty_run_) {
            sink_.log(level::warning, false, QStringLiteral("read_flv_packet"),
                      QStringLiteral("Packet was not processed correctly"));
            sink_.data_fault();
        }
        empty_run_ = empty_run_ || !ok;
        consume(tag_header_size);
        return true;
    }
    empty_run_ = false;
    const char* data = at(tag_header_size);
    bool ok = false;
    switch (h.type) {
    case audio_tag:
        ok = read_audio(data, h.data_size, h.timestamp);
        break;
    case video_tag:
        ok = read_video(data, h.data_size, h.timestamp);
        break;
    default:
        ok = read_script_object(data, h.data_size);
        break;
    }
    if (!ok) {
        sink_.log(level::warning, false, QStringLiteral("read_flv_packet"),
                  QStringLiteral("Packet was not processed correctly"));
        sink_.data_fault();
    }
    consume(h.data_size + tag_header_size);
    return true;
}

void flv_reader::recover()
{
    sink_.log(level::warning, false, QStringLiteral("read_flv_packet"),
              QStringLiteral("Failed to read packet information, trying recovery method%1").arg(QChar(0x2026)));
    int i = 0;
    bool found = false;
    for (; i + 16 <= left(); ++i) {
        const char* p = at(i);
        if (quint8(p[4]) != video_tag)
            continue;
        tag_header h;
        if (!fill(i, &h))
            continue;
        const int first = quint8(p[15]);
        const int frame_type = first >> 4;
        const int codec = first & 0x0f;
        if ((frame_type == 1 || frame_type == 2) && (codec == codec_h264 || codec == codec_h265)) {
            found = true;
            break;
        }
    }
    consume(i);
    sink_.log(level::warning, false, QStringLiteral("read_flv_packet"),
              found ? QStringLiteral("Possibly recovered stream") : QStringLiteral("Failed to recover stream"));
    sink_.data_fault();
}

bool flv_reader::read_script_object(const char* data, int size)
{
    const QString function = QStringLiteral("read_flv_script_object");
    if (size < 1 || quint8(data[0]) != 2) {
        sink_.log(level::warning, false, function,
                  QStringLiteral("Wrong field type. Expected 2, got %1").arg(size < 1 ? -1 : int(quint8(data[0]))));
        return false;
    }
    if (size < 3) {
        sink_.log(level::warning, false, function, QStringLiteral("Script data name cut short"));
        return false;
    }
    const qint64 name_size = be16(data + 1);
    if (3 + name_size > size) {
        sink_.log(level::warning, false, function, QStringLiteral("Script data name cut short"));
        return false;
    }
    const QString name = QString::fromUtf8(data + 3, int(name_size));
    if (name != QLatin1String("onMetaData")) {
        sink_.log(level::warning, false, function, QStringLiteral("Unexpected script data object: %1").arg(name));
        return false;
    }
    const qint64 marker_at = name_size + 3;
    const int marker = marker_at < size ? int(quint8(data[marker_at])) : -1;
    if (marker != 8) {
        sink_.log(level::warning, false, function,
                  QStringLiteral("Unexpected value type. Expected 8 (ECMA array), got %1").arg(marker));
        return false;
    }
    const amf_map fields = read_ecma(sink_, data, size, marker_at + 1);

    metadata m;
    struct required {
        const char* name;
        double low;
        double high;
        int* out;
    };
    const required wanted[] = {
        {"width", 1, max_picture_side, &m.width},
        {"height", 1, max_picture_side, &m.height},
        {"videocodecid", 0, std::numeric_limits<int>::max(), &m.video_codec_id},
    };
    for (const required& r : wanted) {
        const QString key = QLatin1String(r.name);
        const auto it = fields.find(key);
        if (it == fields.end()) {
            sink_.log(level::warning, false, function, QStringLiteral("Missing field \"%1\" from FLV metadata").arg(key));
            return false;
        }
        if (!to_int(*it, r.low, r.high, r.out)) {
            sink_.log(level::warning, false, function,
                      QStringLiteral("Bad field \"%1\" in FLV metadata: %2")
                          .arg(key, it->is_number ? QString::number(it->number) : it->text));
            return false;
        }
    }
    const auto rate = fields.find(QStringLiteral("audiosamplerate"));
    if (rate != fields.end())
        to_int(*rate, 0, std::numeric_limits<int>::max(), &m.audio_sample_rate);
    const auto audio = fields.find(QStringLiteral("audiocodecid"));
    if (audio != fields.end())
        to_int(*audio, 0, std::numeric_limits<int>::max(), &m.audio_codec_id);

    // Decoders are set up once; a later metadata object changes nothing.
    if (started_)
        return true;
    started_ = true;
    video_codec_id_ = m.video_codec_id;
    audio_codec_id_ = m.audio_codec_id;
    sink_.metadata(m);
    return true;
}

bool flv_reader::read_parameter_sets(const char* data, int size, int* offset, QByteArray* store)
{
    if (*offset >= size)
        return false;
    const int count = quint8(data[*offset]) & 0x1f;
    *offset += 1;
    for (int i = 0; i < count; ++i) {
        if (*offset + 2 > size)
            return false;
        const int length = int(be16(data + *offset));
        if (*offset + 2 + length > size)
            return false;
        // The first set of each sequence header is kept, replacing an earlier one.
        if (i == 0)
            *store = start_code + QByteArray(data + *offset + 2, length);
        *offset += 2 + length;
    }
    return true;
}

void flv_reader::flush_unit()
{
    if (!unit_.isEmpty())
        sink_.video_unit(unit_, last_video_ts_, unit_key_);
    unit_.clear();
}

bool flv_reader::read_video(const char* data, int size, quint32 t)
{
    const QString function = QStringLiteral("read_flv_video");
    if (size < 2) {
        sink_.log(level::warning, false, function, QStringLiteral("Video tag of %1 bytes is too short").arg(size));
        return false;
    }
    const int frame_type = quint8(data[0]) >> 4;
    const int codec = quint8(data[0]) & 0x0f;
    if ((codec != codec_h264 && codec != codec_h265) || (frame_type != 1 && frame_type != 2)) {
        sink_.log(level::warning, false, function,
                  QStringLiteral("Bad parameters. Expected codec 10 or 7 and frame type 1 or 2, got %1 and %2 respectively")
                      .arg(codec)
                      .arg(frame_type));
        return false;
    }
    const int packet_type = quint8(data[1]);
    if (packet_type == 0) {
        if (codec != codec_h264)
            return true;
        // The configuration record: sequence parameter sets from byte 10, then
        // the picture parameter sets; every length is checked against the tag.
        int offset = 10;
        QByteArray sps = sps_;
        if (!read_parameter_sets(data, size, &offset, &sps)) {
            sink_.log(level::warning, false, function, QStringLiteral("Sequence header cut short"));
            return false;
        }
        if (screen_record_) {
            QByteArray pps = pps_;
            if (!read_parameter_sets(data, size, &offset, &pps)) {
                sink_.log(level::warning, false, function, QStringLiteral("Sequence header cut short"));
                return false;
            }
            pps_ = pps;
        }
        sps_ = sps;
        return true;
    }
    if (packet_type != 1)
        return true;

    qint64 offset = 5;
    while (offset < size) {
        if (t != last_video_ts_ && !unit_.isEmpty())
            flush_unit();
        if (offset + 4 > size) {
            sink_.log(level::warning, false, function,
                      QStringLiteral("Bad calculated NALU length: %1 + %2 (offset) exceeds payload size %3")
                          .arg(size - offset)
                          .arg(offset)
                          .arg(size));
            return false;
        }
        const qint64 length = be32(data + offset);
        if (offset + 4 + length > size) {
            sink_.log(level::warning, false, function,
                      QStringLiteral("Bad calculated NALU length: %1 + %2 (offset) exceeds payload size %3")
                          .arg(length)
                          .arg(offset + 4)
                          .arg(size));
            return false;
        }
        // An H.264 parameter set sent in the stream replaces the stored one (a new
        // picture size, say) and goes without the stored sets before it.
        const int nal_type = length > 0 ? quint8(data[offset + 4]) & 0x1f : 0;
        const bool parameter_set = codec == codec_h264 && (nal_type == 7 || nal_type == 8);
        const qint64 added = (parameter_set ? 0 : sps_.size() + pps_.size()) + start_code.size() + length;
        if (unit_.size() + added > max_unit_size) {
            sink_.log(level::warning, false, function,
                      QStringLiteral("Access unit over %1 bytes dropped").arg(max_unit_size));
            unit_.clear();
            return false;
        }
        if (parameter_set) {
            const QByteArray set = start_code + QByteArray(data + offset + 4, int(length));
            if (nal_type == 7)
                sps_ = set;
            else if (screen_record_ || !pps_.isEmpty())
                pps_ = set;
            unit_.append(set);
        } else {
            unit_.append(sps_).append(pps_).append(start_code).append(data + offset + 4, int(length));
        }
        last_video_ts_ = t;
        unit_key_ = frame_type == 1;
        offset += 4 + length;
    }
    return true;
}

bool flv_reader::read_audio(const char* data, int size, quint32 t)
{
    if (t == 0 && size == 4)
        return true;
    switch (sink_.audio_kind()) {
    case audio_codec::none:
        // No decoder to feed: dropped.
        return true;
    case audio_codec::mp3:
        if (size > 1)
            sink_.audio_data(QByteArray(data + 1, size - 1), t);
        return true;
    case audio_codec::aac:
        // A sequence header (packet type 0) is the decoder's configuration, never a frame.
        if (size > 2 && quint8(data[1]) != 0)
            sink_.audio_data(QByteArray(data + 2, size - 2), t);
        return true;
    case audio_codec::other:
        break;
    }
    return false;
}

} // namespace player
