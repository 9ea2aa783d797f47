// The play-audio dialog's audio preparation: sound files to G.711, G.711 back to
// WAV, play times, the microphone recording's header and the level of a block.
#include "intercom/VPlayAudioDialog.h"

#include "core/utils/g711.h"
#include "core/utils/wav.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool VPlayAudioDialog::loadAudioFile(const QString& path, QByteArray& audio, int codec, load_error* why)
{
    const auto fail = [why, &audio](load_error kind) {
        audio.clear();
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
    const qint64 size = file.size();
    if (size > max_wav_bytes)
        return fail(load_error::too_large);
    const QByteArray bytes = file.readAll();
    // A file that changed or could not be read to its end.
    if (bytes.size() != size)
        return fail(load_error::unreadable);
    if (QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0) {
        audio = bytes;
        return true;
    }
    switch (utils::wav::to_g711(bytes, codec == alaw, audio)) {
    case utils::wav::result::ok:
        return true;
    case utils::wav::result::unconvertible:
        return fail(load_error::unconvertible);
    case utils::wav::result::broken:
        break;
    }
    return fail(load_error::broken);
}

void VPlayAudioDialog::writeWavHeader(QDataStream& stream, int data_size, int channels, int sample_rate,
                                      int bits_per_sample)
{
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    // The RIFF size is unsigned 32-bit: computed so, a data size near the int limit
    // does not overflow.
    stream << quint32(quint32(data_size) + 36u);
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
    // Two bytes of PCM for every byte of G.711, behind the header.
    if (2 * qint64(audio.size()) > max_wav_bytes - wav_header_bytes) {
        qWarning("G.711 audio too large for a WAV file");
        return -1;
    }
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

VPlayAudioDialog::prepared_file VPlayAudioDialog::prepareFile(const QString& path, int codec, const QString& wav_folder)
{
    prepared_file out;
    out.loaded = loadAudioFile(path, out.audio, codec, &out.why);
    if (out.loaded && !wav_folder.isEmpty()) {
        QString written;
        out.wav_seconds = writeG711Wav(wav_folder, out.audio, codec, &written);
        if (out.wav_seconds >= 0)
            out.wav_path = written;
    }
    return out;
}

int VPlayAudioDialog::playSeconds(const QString& path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (file.open(QIODevice::ReadOnly)) {
        // The chunks before "data" are small; the samples need not be read.
        const QByteArray head = file.read(64 * 1024);
        utils::wav::format format;
        if (utils::wav::read(head, format) || (format.data_offset >= 0 && format.data_offset + format.data_size <= size)) {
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
