// Loudness of a running microphone test: captures in the given format in push mode
// and turns the captured blocks into levels from 0 to 1 for a level bar.
#pragma once

#include <QtCore/QObject>
#include <QtMultimedia/QAudioFormat>

class QAudioDeviceInfo;
class QAudioInput;
class QIODevice;

class mic_level_reader : public QObject
{
    Q_OBJECT

public:
    // Bytes read at most on one notice of new sound.
    static constexpr int max_read_bytes = 4096;
    // A level goes out at every this many samples of a block (from its first).
    static constexpr int level_every = 32;

    mic_level_reader() = default;
    ~mic_level_reader() override;

    // Starts capturing from the device in the format (a null device captures
    // nothing); a previous capture is dropped.
    void start(const QAudioDeviceInfo& device, const QAudioFormat& format);
    // Stops the capture, if any.
    void stop();
    // Reads at most max_read_bytes of the ready bytes from the source, 16-bit signed
    // little-endian samples of the format, and emits the block's peak so far, as
    // min(peak, 32767) / 32767, at every level_every-th sample.
    void read_levels(QIODevice* source, qint64 ready, const QAudioFormat& sample_format);

signals:
    void level(float value);

public slots:
    void on_ready_read();

private:
    QAudioInput* input = nullptr;
    QIODevice* capture = nullptr;
    QAudioFormat format;
};
