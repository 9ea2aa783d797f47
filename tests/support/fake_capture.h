// A sound capture without a sound device: the test feeds byte blocks in any format,
// each delivered with one readyRead, and sets what bytes_ready reports.
#pragma once

#include "core/utils/audio_capture.h"

#include <QtCore/QIODevice>
#include <QtCore/QPointer>

namespace testsupport {

class fed_device final : public QIODevice
{
public:
    using QIODevice::QIODevice;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return queued.size() + QIODevice::bytesAvailable(); }
    // Appends the bytes and tells the reader once.
    void feed(const QByteArray& bytes)
    {
        queued.append(bytes);
        emit readyRead();
    }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        const qint64 n = qMin<qint64>(size, queued.size());
        memcpy(data, queued.constData(), static_cast<size_t>(n));
        queued.remove(0, static_cast<int>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray queued;
};

class fake_capture final : public utils::audio_capture
{
public:
    fake_capture(const QAudioFormat& delivered, QObject* parent)
        : utils::audio_capture(parent)
        , delivered(delivered)
    {
    }

    QAudioFormat format() const override { return delivered; }
    QIODevice* start() override
    {
        if (fail_start)
            return nullptr;
        device = new fed_device(this);
        device->open(QIODevice::ReadOnly);
        return device;
    }
    void stop() override { stopped = true; }
    int bytes_ready() const override { return ready; }
    int error_code() const override { return error; }
    // The device goes away: the error is kept and told once.
    void fail(int code)
    {
        error = code;
        emit failed(code);
    }

    QAudioFormat delivered;
    QPointer<fed_device> device;
    int ready = 0;
    bool fail_start = false;
    int error = 0; // what error_code reports
    bool stopped = false;
};

// 16-bit signed little-endian PCM of the rate and channel count.
inline QAudioFormat pcm_format(int rate, int channels, int bits = 16,
                               QAudioFormat::SampleType type = QAudioFormat::SignedInt,
                               QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(bits);
    f.setSampleType(type);
    f.setByteOrder(order);
    return f;
}

} // namespace testsupport
