// Sound capture in push mode behind one small interface: the program captures
// through the system's audio input; tests put a capture of their own in its place
// (any format, any block sizes) without a sound device.
#pragma once

#include <QtCore/QObject>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QAudioFormat>

#include <functional>

class QIODevice;

namespace utils {

class audio_capture : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The format the captured bytes come in.
    virtual QAudioFormat format() const = 0;
    // Starts capturing; the device's readyRead tells of new bytes. Null when the
    // capture cannot start. The device belongs to the capture.
    virtual QIODevice* start() = 0;
    virtual void stop() = 0;
    // Bytes captured and not yet read, as the input reports them.
    virtual int bytes_ready() const = 0;
    // The input's last error as a QAudio::Error number (0: none).
    virtual int error_code() const { return 0; }

signals:
    // A started capture stopped on its own with an error (a QAudio::Error number):
    // the device went away or stopped delivering. Not emitted by stop().
    void failed(int error);
};

// Makes a capture of `device` in `format` (the format as the device will deliver it),
// owned by `parent`.
using capture_factory =
    std::function<audio_capture*(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent)>;

// The capture through QAudioInput.
audio_capture* make_audio_input(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent);

} // namespace utils
