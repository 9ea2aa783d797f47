#include "flv_writer.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace testflv {

namespace {

void put16(QByteArray& out, quint32 v)
{
    out.append(char(v >> 8)).append(char(v));
}

void put24(QByteArray& out, quint32 v)
{
    out.append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

void put_string(QByteArray& out, const QString& s)
{
    const QByteArray u = s.toUtf8();
    put16(out, quint32(u.size()));
    out.append(u);
}

} // namespace

QByteArray file_header()
{
    QByteArray out("FLV\x01\x05", 5);
    put32(out, 9);
    return out;
}

QByteArray tag(int type, const QByteArray& data, quint32 timestamp)
{
    QByteArray out;
    put32(out, 0);
    out.append(char(type));
    put24(out, quint32(data.size()));
    put24(out, timestamp & 0xffffff);
    out.append(char(timestamp >> 24));
    put24(out, 0);
    out.append(data);
    return out;
}

QByteArray metadata(const QList<QPair<QString, QVariant>>& fields, int count)
{
    QByteArray out;
    out.append(char(2));
    put_string(out, QStringLiteral("onMetaData"));
    out.append(char(8));
    put32(out, quint32(count >= 0 ? count : fields.size()));
    for (const auto& f : fields) {
        put_string(out, f.first);
        if (f.second.type() == QVariant::String) {
            out.append(char(2));
            put_string(out, f.second.toString());
        } else if (f.second.type() == QVariant::Bool) {
            out.append(char(1)).append(char(f.second.toBool() ? 1 : 0));
        } else {
            out.append(char(0));
            const double d = f.second.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            put32(out, quint32(bits >> 32));
            put32(out, quint32(bits));
        }
    }
    put16(out, 0);
    out.append(char(9));
    return out;
}

QByteArray metadata(int width, int height, int video_codec, int audio_codec, int sample_rate)
{
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("width"), width},
                                           {QStringLiteral("height"), height},
                                           {QStringLiteral("videocodecid"), video_codec}};
    if (audio_codec >= 0) {
        fields.append({QStringLiteral("audiocodecid"), audio_codec});
        fields.append({QStringLiteral("audiosamplerate"), sample_rate});
    }
    return metadata(fields);
}

QByteArray video_units(int frame_type, int codec, const QList<QByteArray>& units)
{
    QByteArray out;
    out.append(char((frame_type << 4) | codec)).append(char(1));
    put24(out, 0);
    for (const QByteArray& u : units) {
        put32(out, quint32(u.size()));
        out.append(u);
    }
    return out;
}

QByteArray avc_sequence_header(const QList<QByteArray>& sps, const QList<QByteArray>& pps)
{
    QByteArray out;
    out.append(char(0x17)).append(char(0));
    put24(out, 0);
    out.append(QByteArray("\x01\x64\x00\x1f\xff", 5));
    out.append(char(0xe0 | sps.size()));
    for (const QByteArray& s : sps) {
        put16(out, quint32(s.size()));
        out.append(s);
    }
    out.append(char(pps.size()));
    for (const QByteArray& p : pps) {
        put16(out, quint32(p.size()));
        out.append(p);
    }
    return out;
}

QByteArray aac(int packet_type, const QByteArray& bytes)
{
    QByteArray out;
    out.append(char(0xaf)).append(char(packet_type)).append(bytes);
    return out;
}

QList<QByteArray> split_annex_b(const QByteArray& stream)
{
    QList<QByteArray> units;
    int start = -1;
    int i = 0;
    const int n = stream.size();
    while (i + 3 <= n) {
        int code = 0;
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            code = 3;
        else if (i + 4 <= n && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1)
            code = 4;
        if (code == 0) {
            ++i;
            continue;
        }
        if (start >= 0)
            units.append(stream.mid(start, i - start));
        i += code;
        start = i;
    }
    if (start >= 0 && start < n)
        units.append(stream.mid(start));
    return units;
}

} // namespace testflv
