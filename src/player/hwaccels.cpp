#include "player/hwaccels.h"

#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

namespace db::hw {

namespace {

// Tried in this order at every device index.
constexpr AVHWDeviceType supported_types[] = {AV_HWDEVICE_TYPE_CUDA, AV_HWDEVICE_TYPE_QSV};
// Device indexes are tried from 0 until none opens; this bounds the search.
constexpr int max_devices = 16;

bool is_supported(AVHWDeviceType type)
{
    for (AVHWDeviceType supported : supported_types) {
        if (supported == type)
            return true;
    }
    return false;
}

QString type_name(AVHWDeviceType type)
{
    const char* name = av_hwdevice_get_type_name(type);
    return name ? QString::fromUtf8(name) : QString::number(static_cast<int>(type));
}

QString error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

struct type_decoders {
    QStringList names;
    QList<int> formats;
};

// The H.264 and HEVC decoders that can use a device of a supported type, per type.
QMap<int, type_decoders> hardware_decoders()
{
    QMap<int, type_decoders> by_type;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (!av_codec_is_decoder(codec) || (codec->id != AV_CODEC_ID_H264 && codec->id != AV_CODEC_ID_HEVC))
            continue;
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
            if (!config)
                break;
            if (!is_supported(config->device_type))
                continue;
            type_decoders& decoders = by_type[config->device_type];
            const QString name = QString::fromUtf8(codec->name);
            if (!decoders.names.contains(name)) {
                decoders.names << name;
                decoders.formats << config->pix_fmt;
            }
        }
    }
    return by_type;
}

// The device each player thread was handed last, by registry. A registry is known
// by a number of its own, never by its address, which a later one may reuse.
std::atomic<quint64> registry_numbers{0};
thread_local quint64 last_registry = 0;
thread_local int last_position = -1;

// The hardware pixel format of each decoder context that decodes on a device.
QMutex formats_mutex;
QHash<const AVCodecContext*, int> formats_by_context;

} // namespace

hwaccels* hwaccels::instance()
{
    static hwaccels* const registry = [] {
        auto* created = new hwaccels();
        created->enumerate();
        settings::manager::instance()->subscribe(created);
        return created;
    }();
    return registry;
}

hwaccels::hwaccels(settings::manager* manager)
    : mixins::logging::writer(logs::category::hw_accel, QString())
    , settings(manager ? manager : settings::manager::instance())
    , number(++registry_numbers)
{
}

hwaccels::~hwaccels()
{
    for (device& d : list)
        av_buffer_unref(&d.context);
}

QStringList hwaccels::device_names() const
{
    QStringList names;
    for (const device& d : list)
        names << d.name;
    return names;
}

bool hwaccels::is_enabled(int position) const
{
    return position >= 0 && position < list.size() && list.at(position).enabled->load();
}

void hwaccels::settings_updated(settings::notify kind)
{
    if (kind != settings::notify::hw_devices)
        return;
    const QList<settings::hw_device> saved = settings->user_settings().common.hw_devices;
    for (int i = 0; i < list.size() && i < saved.size(); ++i)
        list.at(i).enabled->store(saved.at(i).enable);
}

AVBufferRef* hwaccels::next_device()
{
    const int n = list.size();
    if (n == 0)
        return nullptr;
    const int start = int((unsigned(turn.fetch_add(1)) % unsigned(n)));
    for (int step = 0; step < n; ++step) {
        const int position = (start + step) % n;
        if (!list.at(position).enabled->load())
            continue;
        last_registry = number;
        last_position = position;
        debug(QStringLiteral("next_device"), QStringLiteral("return hw context for device index: %1").arg(position));
        return av_buffer_ref(list.at(position).context);
    }
    return nullptr;
}

const hwaccels::device* hwaccels::last_device() const
{
    if (last_registry != number || last_position < 0 || last_position >= list.size())
        return nullptr;
    return &list.at(last_position);
}

QString hwaccels::decoder_name(int codec_id) const
{
    const QString base = codec_id == AV_CODEC_ID_H264 ? QStringLiteral("h264") : QStringLiteral("hevc");
    if (const device* d = last_device()) {
        for (const QString& name : d->decoders) {
            if (name.contains(base + QLatin1Char('_')))
                return name;
        }
    }
    return base;
}

int hwaccels::pixel_format() const
{
    const device* d = last_device();
    return d && !d->pixel_formats.isEmpty() ? d->pixel_formats.first() : int(AV_PIX_FMT_NV12);
}

void hwaccels::install_hw_format(AVCodecContext* context, int format)
{
    {
        QMutexLocker locker(&formats_mutex);
        formats_by_context.insert(context, format);
    }
    context->get_format = &hwaccels::get_hw_format;
}

void hwaccels::forget_hw_format(AVCodecContext* context)
{
    QMutexLocker locker(&formats_mutex);
    formats_by_context.remove(context);
}

AVPixelFormat hwaccels::get_hw_format(AVCodecContext* context, const AVPixelFormat* offered)
{
    int wanted = AV_PIX_FMT_NONE;
    {
        QMutexLocker locker(&formats_mutex);
        wanted = formats_by_context.value(context, AV_PIX_FMT_NONE);
    }
    for (const AVPixelFormat* p = offered; p && *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == wanted)
            return *p;
    }
    return AV_PIX_FMT_NONE;
}

bool hwaccels::adopt(const QList<device>& found)
{
    for (device& d : list)
        av_buffer_unref(&d.context);
    list = found;

    settings::user_settings user = settings->user_settings();
    const QList<settings::hw_device> saved = user.common.hw_devices;
    QList<settings::hw_device> fresh;
    bool changed = saved.isEmpty() || saved.size() != list.size();
    for (device& d : list) {
        settings::hw_device entry(d.name, d.index, false);
        for (const settings::hw_device& s : saved) {
            if (s.index != d.index)
                continue;
            d.enabled->store(s.enable);
            entry.enable = s.enable;
            if (s.name != d.name)
                changed = true;
            break;
        }
        fresh << entry;
    }
    if (!changed || fresh == saved)
        return false;
    user.common.hw_devices = fresh;
    settings->set_user_settings(settings->current_account(), user);
    return true;
}

void hwaccels::enumerate()
{
    const QString function = QStringLiteral("enumerate");
    QList<device> opened;
    const QMap<int, type_decoders> decoders = hardware_decoders();

    // FFmpeg reports every device it cannot open as an error; a machine without such
    // devices is the common case, so its own messages are held back while probing
    // (start-up runs this before any other thread uses FFmpeg) and the outcome is
    // logged here.
    const int log_level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    for (int index = 0; index < max_devices; ++index) {
        AVBufferRef* context = nullptr;
        AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
        QStringList failures;
        for (AVHWDeviceType tried : supported_types) {
            const int result =
                av_hwdevice_ctx_create(&context, tried, QByteArray::number(index).constData(), nullptr, 0);
            if (result >= 0 && context) {
                type = tried;
                break;
            }
            context = nullptr;
            failures << QStringLiteral("%1: %2").arg(type_name(tried), error_text(result));
        }
        if (!context) {
            debug(function, QStringLiteral("No device at index %1 (%2)").arg(index).arg(failures.join(QStringLiteral("; "))));
            break;
        }
        debug(function, QStringLiteral("create hw context for device index %1 using type: %2").arg(index).arg(type_name(type)));

        const type_decoders found = decoders.value(type);
        if (found.names.isEmpty()) {
            debug(function, QStringLiteral("No H.264 or HEVC decoder uses %1 devices: device index %2 is not used")
                                .arg(type_name(type))
                                .arg(index));
            av_buffer_unref(&context);
            continue;
        }
        device added;
        added.index = index;
        added.name = QStringLiteral("Графический ускоритель %1 (%2)").arg(index).arg(type_name(type));
        added.context = context;
        added.decoders = found.names;
        added.pixel_formats = found.formats;
        opened << added;
    }
    av_log_set_level(log_level);
    adopt(opened);

    if (list.isEmpty()) {
        info(function, QStringLiteral("No hardware decoding device found: video is decoded in software"));
        return;
    }
    QStringList lines{QStringLiteral("Hardware decoding devices: %1").arg(list.size())};
    for (const device& d : list)
        lines << QStringLiteral("%1: %2").arg(d.name, d.decoders.join(QStringLiteral(", ")));
    info_lines(function, lines);
}

} // namespace db::hw
