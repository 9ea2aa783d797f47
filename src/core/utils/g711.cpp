#include "core/utils/g711.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <array>
#include <cmath>

namespace utils::g711 {

namespace {

// Entry i: the index of the highest set bit of i; 0 for 0 and 1.
constexpr std::array<quint8, 256> make_segments()
{
    std::array<quint8, 256> table{};
    for (int i = 2; i < 256; ++i) {
        int e = 0;
        while ((i >> (e + 1)) != 0)
            ++e;
        table[static_cast<size_t>(i)] = static_cast<quint8>(e);
    }
    return table;
}

constexpr std::array<quint8, 256> segments = make_segments();

qint16 sample_at(const char* data, qint64 index)
{
    return qFromLittleEndian<qint16>(data + 2 * index);
}

template <quint8 (*encode)(qint16)>
QByteArray encode_block(const QByteArray& pcm)
{
    const int count = pcm.size() / 2;
    QByteArray out(count, Qt::Uninitialized);
    const char* data = pcm.constData();
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(encode(sample_at(data, i)));
    return out;
}

template <qint16 (*decode)(quint8)>
QByteArray decode_block(const QByteArray& bytes)
{
    if (2 * qint64(bytes.size()) > max_result_bytes)
        return QByteArray();
    QByteArray out(bytes.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        qToLittleEndian<qint16>(decode(static_cast<quint8>(bytes.at(i))), out.data() + 2 * i);
    return out;
}

} // namespace

quint8 encode_ulaw(qint16 sample)
{
    int s = sample;
    int sign = 0;
    int magnitude;
    if (s < 0) {
        sign = 0x80;
        magnitude = -std::max(s, -ulaw_clip);
    } else {
        magnitude = std::min(s, ulaw_clip);
    }
    const int biased = magnitude + ulaw_bias;
    const int exponent = segments[static_cast<size_t>((biased >> 7) & 0xFF)];
    const int mantissa = (biased >> (exponent + 3)) & 0x0F;
    return static_cast<quint8>(~(sign | (exponent << 4) | mantissa) & 0xFF);
}

quint8 encode_alaw(qint16 sample)
{
    // The top 13 bits of the magnitude; the sign bit set for zero and above.
    int s = sample >> 3;
    int mask;
    if (s >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        s = -s - 1;
    }
    static constexpr int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int segment = 0;
    while (segment < 8 && s > ends[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<quint8>(0x7F ^ mask);
    int value = segment << 4;
    value |= segment < 2 ? (s >> 1) & 0x0F : (s >> segment) & 0x0F;
    return static_cast<quint8>(value ^ mask);
}

qint16 decode_ulaw(quint8 byte)
{
    const int u = ~byte & 0xFF;
    const int t = (((u & 0x0F) << 3) + ulaw_bias) << ((u >> 4) & 7);
    return static_cast<qint16>((u & 0x80) ? ulaw_bias - t : t - ulaw_bias);
}

qint16 decode_alaw(quint8 byte)
{
    const int a = byte ^ 0x55;
    const int segment = (a >> 4) & 7;
    int t = (a & 0x0F) << 4;
    if (segment == 0)
        t += 8;
    else
        t += 0x108;
    if (segment > 1)
        t <<= segment - 1;
    return static_cast<qint16>((a & 0x80) ? t : -t);
}

QByteArray encode_ulaw(const QByteArray& pcm)
{
    return encode_block<&encode_ulaw>(pcm);
}

QByteArray encode_alaw(const QByteArray& pcm)
{
    return encode_block<&encode_alaw>(pcm);
}

QByteArray decode_ulaw(const QByteArray& bytes)
{
    return decode_block<&decode_ulaw>(bytes);
}

QByteArray decode_alaw(const QByteArray& bytes)
{
    return decode_block<&decode_alaw>(bytes);
}

QByteArray to_8k_mono(const QByteArray& pcm, int rate, int channels)
{
    if (rate < min_input_rate || rate > max_input_rate || channels < 1)
        return QByteArray();
    const qint64 frames = pcm.size() / (2 * qint64(channels));
    if (rate == sample_rate && channels == 1)
        return pcm.left(static_cast<int>(frames * 2));
    // Output sample k lies at input position k * rate / 8000.
    const qint64 count = frames * sample_rate / rate;
    if (count == 0 || 2 * count > max_result_bytes)
        return QByteArray();
    const char* data = pcm.constData();
    const auto mono = [data, channels](qint64 frame) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sample_at(data, frame * channels + c);
        return sum / channels;
    };
    QByteArray out(static_cast<int>(count * 2), Qt::Uninitialized);
    for (qint64 k = 0; k < count; ++k) {
        const qint64 whole = k * rate / sample_rate;
        const double fraction = double(k * rate - whole * sample_rate) / sample_rate;
        const double a = mono(whole);
        const double b = whole + 1 < frames ? mono(whole + 1) : a;
        const double value = std::lround(a + (b - a) * fraction);
        qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(value, -32768.0, 32767.0)), out.data() + 2 * k);
    }
    return out;
}

} // namespace utils::g711
