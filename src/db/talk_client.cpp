#include "db/talk_client.h"

#include "api/client.h"
#include "core/utils/g711.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QIODevice>
#include <QtCore/QStringList>
#include <QtMultimedia/QAudioDeviceInfo>

#include <atomic>
#include <utility>

namespace db::talk {

namespace {

std::atomic<client*> installed{nullptr};

// Whole frames of `format` to convert at once, so that the linear resampling to
// 8000 Hz steps on the same grid from one notification to the next.
int frames_per_step(const QAudioFormat& format)
{
    int a = format.sampleRate();
    int b = utils::g711::sample_rate;
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a > 0 ? format.sampleRate() / a : 1;
}

bool is_wire_format(const QAudioFormat& format)
{
    return format.sampleRate() == utils::g711::sample_rate && format.channelCount() == 1;
}

} // namespace

client::client(QObject* parent)
    : QObject(parent)
    , mixins::logging::writer(logs::category::sound, QString())
{
}

client::~client() = default;

client* client::instance()
{
    if (client* replacement = installed.load())
        return replacement;
    static client* the_client = new client;
    return the_client;
}

client* client::set_instance(client* replacement)
{
    return installed.exchange(replacement);
}

QAudioFormat client::audio_format()
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setChannelCount(1);
    format.setSampleRate(utils::g711::sample_rate);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

void client::set_capture_factory(utils::capture_factory factory)
{
    make_capture = std::move(factory);
}

bool client::start(const common::camera::ident& camera_)
{
    if (input || active_camera().id != 0)
        stop();
    {
        std::lock_guard<std::mutex> guard(mutex);
        camera = camera_;
    }
    overflow_told = false;
    late_told = false;

    QAudioFormat format = audio_format();
    const QString name = settings::manager::instance()->user_settings().talk.device;
    QAudioDeviceInfo chosen = utils::default_input();
    if (!name.isEmpty()) {
        for (const QAudioDeviceInfo& info : utils::input_devices()) {
            if (info.deviceName() == name) {
                chosen = info;
                break;
            }
        }
    }
    if (!chosen.isNull() && !chosen.isFormatSupported(format))
        format = chosen.nearestFormat(format);
    input = make_capture ? make_capture(chosen, format, this) : utils::make_audio_input(chosen, format, this);

    server* target = servers::instance()->find(camera_.server);
    if (!target || !target->api()) {
        error(QStringLiteral("start"), QStringLiteral("Server %1 not found").arg(camera_.server));
        return false;
    }
    proxy = target->api()->cameraTalk(camera_, QStringLiteral("ulaw"), utils::g711::sample_rate, QString(), QByteArray());
    if (proxy.isEmpty()) {
        error(QStringLiteral("start"), QStringLiteral("Camera proxy URL is empty or API error occured"));
        return false;
    }
    server_ident = camera_.server;
    captured = input->format();
    device = input->start();
    if (!device) {
        error(QStringLiteral("start"), QStringLiteral("No audio device created"));
        return false;
    }
    connect(device, &QIODevice::readyRead, this, &client::on_ready_read);
    // Queued: the handler deletes the capture that tells it.
    connect(input, &utils::audio_capture::failed, this, &client::on_capture_failed, Qt::QueuedConnection);
    return true;
}

void client::on_capture_failed(int code)
{
    if (!input || sender() != input.data())
        return;
    const common::camera::ident ended = active_camera();
    error(QStringLiteral("on_capture_failed"), QStringLiteral("Audio capture failed: %1").arg(code));
    stop();
    emit failed(ended);
}

void client::on_ready_read()
{
    if (!input || !device)
        return;
    pending.append(device->readAll());
    // Whatever the capture delivers becomes 8000 Hz mono 16-bit before encoding.
    if (captured.sampleSize() != 16 || captured.sampleType() != QAudioFormat::SignedInt
        || captured.byteOrder() != QAudioFormat::LittleEndian || captured.channelCount() < 1) {
        pending.clear();
        return;
    }
    if (is_wire_format(captured)) {
        buffer.append(pending.left(pending.size() & ~1));
        pending.remove(0, pending.size() & ~1);
    } else {
        const int frame = 2 * captured.channelCount();
        const int step = frame * frames_per_step(captured);
        const int whole = pending.size() / step * step;
        if (whole > 0) {
            buffer.append(utils::g711::to_8k_mono(pending.left(whole), captured.sampleRate(), captured.channelCount()));
            pending.remove(0, whole);
        }
    }
    if (buffer.size() > max_buffer_bytes) {
        buffer.remove(0, buffer.size() - max_buffer_bytes);
        if (!overflow_told) {
            overflow_told = true;
            warning(QStringLiteral("on_ready_read"),
                    QStringLiteral("Talk-back falls behind: captured sound older than %1 ms is dropped")
                        .arg(max_buffer_bytes / 16));
        }
    }
    if (buffer.size() < block_bytes)
        return;
    const QByteArray block = buffer.left(block_bytes);
    buffer.remove(0, block_bytes);
    post_block(block);
}

void client::post_block(const QByteArray& pcm)
{
    server* target = servers::instance()->find(server_ident);
    if (!target || !target->api())
        return;
    // Keep the session's data: the post blocks, and a stop may come meanwhile.
    const QString path = proxy;
    bool late = false;
    target->api()->cameraTalk(common::camera::ident(), QString(), 0, path, encode_ulaw(pcm), &late);
    if (late && !late_told) {
        late_told = true;
        warning(QStringLiteral("post_block"),
                QStringLiteral("A talk-back block took longer than %1 ms to post and was dropped")
                    .arg(api::client::talk_timeout_ms));
    }
}

void client::stop()
{
    // No block is posted while the closing request waits for its answer.
    if (device)
        disconnect(device, nullptr, this, nullptr);
    // The camera is forgotten before the closing request: a stop that comes while
    // the request waits for its answer (its event loop runs) has nothing to close.
    common::camera::ident stopped;
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::swap(stopped, camera);
    }
    if (stopped.id != 0) {
        if (server* target = servers::instance()->find(stopped.server); target && target->api())
            target->api()->cameraTalk(stopped, QString(), 0, QString(), QByteArray());
    }
    if (device) {
        device->close();
        device = nullptr;
    }
    if (input) {
        input->stop();
        delete input.data();
        input = nullptr;
    }
    // No session starts with speech meant for another camera.
    buffer.clear();
    pending.clear();
    proxy.clear();
}

common::camera::ident client::active_camera() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return camera;
}

QByteArray client::encode_ulaw(const QByteArray& pcm)
{
    if (pcm.isEmpty() || pcm.size() % 2 != 0)
        return QByteArray();
    return utils::g711::encode_ulaw(pcm);
}

} // namespace db::talk
