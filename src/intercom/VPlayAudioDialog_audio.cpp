// The play-audio dialog's audio preparation: sound files to G.711, G.711 back to
// WAV, play times, the microphone recording's header and the level of a block.
#include "intercom/VPlayAudioDialog.h"

#include "core/utils/g711.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct wav_format {
    int tag = 0;
    int channels = 0;
    qint64 rate = 0;
    qint64 byte_rate = 0;
    int bits = 0;
    qint64 data_offset = -1;
    qint64 data_size = 0;
    bool data_truncated = false;
};

quint16 u16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Walks the RIFF chunks up to "data"; false when "fmt " or "data" is missing or
// cut short. A "data" chunk that claims more than the file holds is truncated.
bool read_wav(const QByteArray& bytes, wav_format& out)
{
    if (bytes.size() < VPlayAudioDialog::wav_header_bytes || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    bool have_format = false;
    qint64 at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(static_cast<int>(at), 4);
        const qint64 size = u32(bytes, at + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + size > bytes.size())
                return false;
            out.tag = u16(bytes, body);
            out.channels = u16(bytes, body + 2);
            out.rate = u32(bytes, body + 4);
            out.byte_rate = u32(bytes, body + 8);
            out.bits = u16(bytes, body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real encoding in its sub-format.
            if (out.tag == 0xFFFE && size >= 26)
                out.tag = u16(bytes, body + 24);
            have_format = true;
        } else if (id == "data") {
            if (!have_format)
                return false;
            out.data_offset = body;
            out.data_size = size;
            if (body + size > bytes.size()) {
                out.data_truncated = true;
                return false;
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

bool VPlayAudioDialog::loadAudioFile(const QString& path, QByteArray& audio, int codec, load_error* why)
{
    const auto fail = [why](load_error kind) {
        if (why)
            *why = kind;
        return false;
    };
    if (why)
        *why = load_error::none;
    audio.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(load_error::unreadable);
    if (QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0) {
        audio = file.readAll();
        return true;
    }
    if (file.size() > max_wav_bytes)
        return fail(load_error::broken);
    const QByteArray bytes = file.readAll();
    wav_format format;
    if (!read_wav(bytes, format))
        return fail(load_error::broken);
    if (format.tag != 1 || format.bits != 16)
        return fail(load_error::unconvertible);
    if (format.channels < 1 || format.rate < 1 || format.rate > 1000000)
        return fail(load_error::broken);
    QByteArray pcm = bytes.mid(static_cast<int>(format.data_offset), static_cast<int>(format.data_size));
    // An odd last byte is one more sample of 0.
    if (pcm.size() % 2 != 0) {
        pcm.chop(1);
        pcm.append(2, '\0');
    }
    const QByteArray mono = utils::g711::to_8k_mono(pcm, static_cast<int>(format.rate), format.channels);
    audio = codec == alaw ? utils::g711::encode_alaw(mono) : utils::g711::encode_ulaw(mono);
    return true;
}

void VPlayAudioDialog::writeWavHeader(QDataStream& stream, int data_size, int channels, int sample_rate,
                                      int bits_per_sample)
{
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << qint32(data_size + 36);
    stream.writeRawData("WAVE", 4);
    stream.writeRawData("fmt ", 4);
    stream << qint32(16);
    stream << qint16(1);
    stream << qint16(channels);
    stream << qint32(sample_rate);
    stream << qint32(channels * sample_rate * bits_per_sample / 8);
    stream << qint16(channels * bits_per_sample / 8);
    stream << qint16(bits_per_sample);
    stream.writeRawData("data", 4);
    stream << qint32(data_size);
}

int VPlayAudioDialog::writeG711Wav(const QString& folder, const QByteArray& audio, int codec, QString* written)
{
    const QString path = folder + QStringLiteral("/output.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Cannot open output file!");
        return -1;
    }
    QDataStream stream(&file);
    writeWavHeader(stream, 2 * audio.size(), 1, utils::g711::sample_rate, 16);
    const QByteArray pcm = codec == alaw ? utils::g711::decode_alaw(audio) : utils::g711::decode_ulaw(audio);
    stream.writeRawData(pcm.constData(), pcm.size());
    file.close();
    if (written)
        *written = path;
    return audio.size() / utils::g711::sample_rate;
}

int VPlayAudioDialog::playSeconds(const QString& path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (file.open(QIODevice::ReadOnly)) {
        // The chunks before "data" are small; the samples need not be read.
        const QByteArray head = file.read(64 * 1024);
        wav_format format;
        if (read_wav(head, format) || (format.data_offset >= 0 && format.data_offset + format.data_size <= size)) {
            if (format.byte_rate > 0)
                return static_cast<int>(format.data_size / format.byte_rate);
        }
    }
    return static_cast<int>(std::max<qint64>(0, size - wav_header_bytes) / 16000);
}

int VPlayAudioDialog::finishRecording(QFile& file, const QAudioFormat& format)
{
    const qint64 size = file.size();
    file.seek(0);
    QDataStream stream(&file);
    writeWavHeader(stream, static_cast<int>(size - wav_header_bytes), format.channelCount(), format.sampleRate(),
                   format.sampleSize());
    file.close();
    return static_cast<int>((size - wav_header_bytes) / 16000);
}

double VPlayAudioDialog::blockLevel(const QByteArray& block, int n, const QAudioFormat& format)
{
    const int bytes_per_sample = format.sampleSize() / 8;
    const int channels = format.channelCount();
    n = std::min(n, block.size());
    if (bytes_per_sample <= 0 || channels <= 0 || n <= 0)
        return 0;
    const int frames = n / (channels * bytes_per_sample);
    const bool little = format.byteOrder() == QAudioFormat::LittleEndian;
    const auto* data = reinterpret_cast<const uchar*>(block.constData());
    quint32 peak = 0;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const uchar* at = data + (f * channels + c) * bytes_per_sample;
            quint32 value = 0;
            if (format.sampleSize() == 8 && format.sampleType() == QAudioFormat::UnSignedInt) {
                value = *at;
            } else if (format.sampleSize() == 8 && format.sampleType() == QAudioFormat::SignedInt) {
                value = static_cast<quint32>(std::abs(int(static_cast<qint8>(*at))));
            } else if (format.sampleSize() == 16) {
                const quint16 word = little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
                if (format.sampleType() == QAudioFormat::UnSignedInt)
                    value = word;
                else if (format.sampleType() == QAudioFormat::SignedInt)
                    value = static_cast<quint32>(std::abs(int(static_cast<qint16>(word))));
            } else if (format.sampleSize() == 32) {
                const quint32 dword = little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
                if (format.sampleType() == QAudioFormat::UnSignedInt) {
                    value = dword;
                } else if (format.sampleType() == QAudioFormat::SignedInt) {
                    // The magnitude of the most negative sample does not fit an int.
                    value = static_cast<quint32>(std::llabs(static_cast<qint64>(static_cast<qint32>(dword))));
                } else if (format.sampleType() == QAudioFormat::Float) {
                    float sample;
                    std::memcpy(&sample, &dword, sizeof sample);
                    const double magnitude = std::fabs(double(sample) * 2147483648.0);
                    // Clamped before the conversion; not a number counts as silence.
                    if (std::isfinite(magnitude))
                        value = static_cast<quint32>(std::min(magnitude, 4294967295.0));
                    else if (!std::isnan(magnitude))
                        value = 0xFFFFFFFFu;
                }
            }
            peak = std::max(peak, value);
        }
    }
    return double(std::min(peak, full_scale_peak)) / full_scale_peak;
}
