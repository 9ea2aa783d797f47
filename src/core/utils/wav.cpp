#include "core/utils/wav.h"

#include "core/utils/g711.h"

#include <QtCore/QtEndian>

namespace utils::wav {

namespace {

quint16 u16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

bool read(const QByteArray& bytes, format& out)
{
    out = format();
    const qint64 size = bytes.size();
    if (size < header_bytes || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    bool have_format = false;
    qint64 at = 12;
    while (at + 8 <= size) {
        const QByteArray id = bytes.mid(static_cast<int>(at), 4);
        const qint64 chunk = u32(bytes, at + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            if (chunk < 16 || body + chunk > size)
                return false;
            out.tag = u16(bytes, body);
            out.channels = u16(bytes, body + 2);
            out.rate = u32(bytes, body + 4);
            out.byte_rate = u32(bytes, body + 8);
            out.bits = u16(bytes, body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real encoding in its sub-format.
            if (out.tag == 0xFFFE && chunk >= 26)
                out.tag = u16(bytes, body + 24);
            have_format = true;
        } else if (id == "data") {
            if (!have_format)
                return false;
            out.data_offset = body;
            out.data_size = chunk;
            return body + chunk <= size;
        }
        at = body + chunk + (chunk & 1);
    }
    return false;
}

result to_g711(const QByteArray& bytes, bool alaw, QByteArray& out)
{
    out.clear();
    if (bytes.size() > max_bytes)
        return result::broken;
    format f;
    if (!read(bytes, f))
        return result::broken;
    if (f.tag != 1 || f.bits != 16)
        return result::unconvertible;
    if (f.channels < 1 || f.rate < min_rate || f.rate > max_rate)
        return result::broken;
    // Whole frames after an odd last byte has been made one more sample.
    const qint64 samples = (f.data_size + 1) / 2;
    const qint64 frames = samples / f.channels;
    const qint64 converted = frames * g711::sample_rate / f.rate;
    // 16-bit mono on the way, one byte a sample at the end.
    if (2 * converted > max_bytes)
        return result::broken;
    QByteArray pcm = bytes.mid(static_cast<int>(f.data_offset), static_cast<int>(f.data_size));
    if (pcm.size() % 2 != 0) {
        pcm.chop(1);
        pcm.append(2, '\0');
    }
    const QByteArray mono = g711::to_8k_mono(pcm, static_cast<int>(f.rate), f.channels);
    out = alaw ? g711::encode_alaw(mono) : g711::encode_ulaw(mono);
    return result::ok;
}

} // namespace utils::wav
