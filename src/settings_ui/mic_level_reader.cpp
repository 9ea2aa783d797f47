#include "settings_ui/mic_level_reader.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QtEndian>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QAudioInput>

#include <algorithm>
#include <cstdlib>

mic_level_reader::~mic_level_reader()
{
    delete input;
}

void mic_level_reader::start(const QAudioDeviceInfo& device, const QAudioFormat& test_format)
{
    stop();
    delete input;
    format = test_format;
    input = new QAudioInput(device, format);
    capture = input->start();
    if (capture)
        connect(capture, &QIODevice::readyRead, this, &mic_level_reader::on_ready_read);
}

void mic_level_reader::stop()
{
    if (input)
        input->stop();
    capture = nullptr;
}

void mic_level_reader::on_ready_read()
{
    if (input && capture)
        read_levels(capture, input->bytesReady(), format);
}

void mic_level_reader::read_levels(QIODevice* source, qint64 ready, const QAudioFormat& sample_format)
{
    const qint64 wanted = std::min<qint64>(ready, max_read_bytes);
    if (!source || wanted <= 0)
        return;
    QByteArray block(int(wanted), Qt::Uninitialized);
    const qint64 count = source->read(block.data(), wanted);
    if (count <= 0)
        return;
    const int bytes_per_sample = sample_format.sampleSize() / 8;
    const int channels = sample_format.channelCount();
    if (bytes_per_sample < 2 || channels < 1)
        return;
    const qint64 frames = count / (bytes_per_sample * channels);
    const char* at = block.constData();
    int peak = 0;
    for (qint64 i = 0; i < frames; ++i) {
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(at))));
        at += bytes_per_sample;
        if (i % level_every == 0)
            emit level(float(std::min(peak, 32767)) / 32767.0f);
    }
}
