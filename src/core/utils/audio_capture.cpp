#include "core/utils/audio_capture.h"

#include "core/utils/clock.h"

#include <QtCore/QIODevice>
#include <QtCore/QPointer>
#include <QtMultimedia/QAudioInput>

#include <functional>

namespace utils {

namespace {

const QString alsa_realm = QStringLiteral("alsa");

// The input's device as its reader sees it: every byte passes through and the last
// time bytes came is noted. Qt's PulseAudio input tells readyRead on a timer, bytes
// or none, so the bytes are what show a live device.
class watched_device final : public QIODevice
{
public:
    watched_device(QIODevice* source_, std::function<void()> on_bytes_, QObject* parent)
        : QIODevice(parent)
        , source(source_)
        , on_bytes(std::move(on_bytes_))
    {
        connect(source, &QIODevice::readyRead, this, &QIODevice::readyRead);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (source ? source->bytesAvailable() : 0) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        if (!source)
            return -1;
        const qint64 n = source->read(data, size);
        if (n > 0)
            on_bytes();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QPointer<QIODevice> source;
    std::function<void()> on_bytes;
};

class input_capture final : public audio_capture
{
public:
    input_capture(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent, clock* c)
        : audio_capture(parent)
        , input(new QAudioInput(device, format, this))
        , time(clock::or_system(c))
    {
        connect(input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && input->error() != QAudio::NoError && watching) {
                watching = false;
                emit failed(int(input->error()));
            }
        });
    }

    QAudioFormat format() const override { return input->format(); }

    QIODevice* start() override
    {
        ++generation;
        delete reader.data();
        QIODevice* device = input->start();
        watching = device != nullptr;
        if (!device)
            return nullptr;
        last_data_ms = time->steady_ms();
        reader = new watched_device(device, [this] { last_data_ms = time->steady_ms(); }, this);
        watch(generation);
        return reader;
    }

    void stop() override
    {
        ++generation;
        watching = false;
        input->stop();
    }

    int bytes_ready() const override { return input->bytesReady(); }
    int error_code() const override { return int(input->error()); }

private:
    // One look at the silence, and the next one while the capture runs.
    void watch(quint64 started)
    {
        time->single_shot(capture_check_ms, this, [this, started] {
            if (started != generation || !watching)
                return;
            if (time->steady_ms() - last_data_ms < capture_stall_ms) {
                watch(started);
                return;
            }
            stop();
            emit failed(int(QAudio::IOError));
        });
    }

    QAudioInput* input;
    QPointer<QIODevice> reader;
    clock* time;
    qint64 last_data_ms = 0;
    // A started capture whose end has not been told; each start and stop makes the
    // looks of an earlier one do nothing.
    bool watching = false;
    quint64 generation = 0;
};

} // namespace

audio_capture* make_audio_input(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent,
                                clock* c)
{
    return new input_capture(device, format, parent, c);
}

bool reaches_sound_server(const QAudioDeviceInfo& device)
{
    if (device.realm() != alsa_realm)
        return false;
    const QString name = device.deviceName();
    for (const QString& server : {QStringLiteral("pulse"), QStringLiteral("pipewire"), QStringLiteral("jack")}) {
        if (name == server || name.startsWith(server + QLatin1Char(':')))
            return true;
    }
    return false;
}

QList<QAudioDeviceInfo> input_devices()
{
    const QList<QAudioDeviceInfo> all = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    QList<QAudioDeviceInfo> served;
    QList<QAudioDeviceInfo> alsa;
    for (const QAudioDeviceInfo& device : all) {
        if (device.realm() != alsa_realm && !device.deviceName().isEmpty())
            served.append(device);
        else if (!reaches_sound_server(device))
            alsa.append(device);
    }
    return served.isEmpty() ? alsa : served;
}

QAudioDeviceInfo default_input()
{
    const QList<QAudioDeviceInfo> offered = input_devices();
    const QAudioDeviceInfo chosen = QAudioDeviceInfo::defaultInputDevice();
    return offered.isEmpty() || offered.contains(chosen) ? chosen : offered.first();
}

} // namespace utils
