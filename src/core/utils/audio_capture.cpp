#include "core/utils/audio_capture.h"

#include <QtMultimedia/QAudioInput>

namespace utils {

namespace {

class input_capture final : public audio_capture
{
public:
    input_capture(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent)
        : audio_capture(parent)
        , input(new QAudioInput(device, format, this))
    {
        connect(input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && input->error() != QAudio::NoError)
                emit failed(int(input->error()));
        });
    }

    QAudioFormat format() const override { return input->format(); }
    QIODevice* start() override { return input->start(); }
    void stop() override { input->stop(); }
    int bytes_ready() const override { return input->bytesReady(); }
    int error_code() const override { return int(input->error()); }

private:
    QAudioInput* input;
};

} // namespace

audio_capture* make_audio_input(const QAudioDeviceInfo& device, const QAudioFormat& format, QObject* parent)
{
    return new input_capture(device, format, parent);
}

} // namespace utils
