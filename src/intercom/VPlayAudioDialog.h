// The play-audio dialog: sound files and the live microphone to door intercoms. This
// form holds the audio preparation (files to G.711, G.711 back to WAV, the play
// times, the microphone recording's header) and the microphone's block handling
// with its level meter; the intercom list and the senders' control come with the
// dialog's full form.
#pragma once

#include "core/utils/audio_capture.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtMultimedia/QAudioFormat>
#include <QtWidgets/QDialog>

class QDataStream;
class QFile;
class QIODevice;
class VMicLevel;

class VPlayAudioDialog : public QDialog
{
    Q_OBJECT

public:
    // The codec choices: index 0 µ-law ("G.711U"), 1 A-law ("G.711A").
    enum codec_index { ulaw = 0, alaw = 1 };
    // Why loadAudioFile gave nothing.
    enum class load_error {
        none,
        unreadable,    // the file cannot be opened
        unconvertible, // a WAV of another encoding or sample size (8-bit, compressed)
        broken,        // a WAV whose "fmt " or "data" chunk is missing or truncated
    };
    static constexpr int wav_header_bytes = 44;
    // WAV files larger than this are not loaded (broken).
    static constexpr qint64 max_wav_bytes = 256 * 1024 * 1024;
    // The level meter is full from this peak on, for every sample format.
    static constexpr quint32 full_scale_peak = 4096;

    explicit VPlayAudioDialog(QWidget* parent = nullptr);
    ~VPlayAudioDialog() override;

    // A file named "*.wav" in any letter case: its 16-bit PCM, at any rate and
    // channel count, as 8000 Hz mono G.711 of the codec; any other file: its bytes
    // unchanged. False, with the reason in *why, when nothing can be sent.
    static bool loadAudioFile(const QString& path, QByteArray& audio, int codec, load_error* why = nullptr);
    // The 44-byte PCM WAV header; the stream stays little-endian for the samples.
    static void writeWavHeader(QDataStream& stream, int data_size, int channels, int sample_rate,
                               int bits_per_sample);
    // Writes G.711 audio as 8000 Hz mono 16-bit PCM to "<folder>/output.wav"; the
    // play time in whole seconds, or -1 when the file cannot be written (a Qt
    // warning says so). The file's path goes to *written.
    static int writeG711Wav(const QString& folder, const QByteArray& audio, int codec, QString* written = nullptr);
    // The play time of a file sent as it is: a WAV's data size by its byte rate when
    // its header reads, else the size after a 44-byte header at 16000 bytes a second.
    static int playSeconds(const QString& path);
    // Completes the header of a microphone recording (captured PCM behind 44
    // placeholder bytes) for the capture format and closes it; its play time.
    static int finishRecording(QFile& file, const QAudioFormat& format);
    // The peak of the first n bytes of the block (never beyond it) as a level from 0
    // to 1 (full_scale_peak and above are 1).
    static double blockLevel(const QByteArray& block, int n, const QAudioFormat& format);

    // The microphone capture whose blocks processReadData handles, and the recording
    // they are appended to (null: none); the dialog does not take ownership.
    void attachCapture(utils::audio_capture* capture, QIODevice* device);
    void attachRecording(QFile* file);
    VMicLevel* micLevel() const { return mic_level; }

signals:
    // Each captured microphone block.
    void audioData(QByteArray block);

public slots:
    // On every readyRead of the capture device.
    void processReadData();

private:
    QPointer<utils::audio_capture> input;
    QPointer<QIODevice> capture_device;
    QFile* recording = nullptr;
    VMicLevel* mic_level = nullptr;
};
