// Sound capture in push mode behind one small interface: the program captures
// through the system's audio input; tests put a capture of their own in its place
// (any format, any block sizes) without a sound device.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QAudioFormat>

#include <functional>

class QIODevice;

namespace utils {

class clock;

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

// A started capture through QAudioInput that delivers nothing for this long has
// lost its device: it stops and emits failed with QAudio::IOError. A sound server
// that goes away is told by no error and no change of state of the input, only by
// the silence of its device. Looked at every capture_check_ms.
constexpr int capture_stall_ms = 2000;
constexpr int capture_check_ms = 250;

// The capture through QAudioInput; its silence is measured on `clock` (the
// system's when null).
audio_capture* make_audio_input(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent,
                                clock* clock = nullptr);

// The sound inputs to offer, in the system's order: when a backend other than Qt's
// ALSA one lists inputs (a sound server's), those alone, else the ALSA inputs but
// those of ALSA's sound server plugins (reaches_sound_server). Beside a sound server
// the ALSA inputs reach that server through ALSA's own plugin, and Qt's ALSA input
// aborts the whole program when its device goes away (it prepares a device it failed
// to reopen): a server that a plugin device reaches can die under it.
QList<QAudioDeviceInfo> input_devices();
// An ALSA device of a sound server's plugin ("pulse", "pipewire", "jack", with or
// without arguments).
bool reaches_sound_server(const QAudioDeviceInfo& device);
// The system's default input when it is among input_devices(), else the first of
// them (null when there is none).
QAudioDeviceInfo default_input();

} // namespace utils
