#include "player/hwaccels.h"

#include "settings/manager.h"

#include <QtCore/QMap>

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

hwaccels::hwaccels()
    : mixins::logging::writer(logs::category::hw_accel, QString())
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

void hwaccels::settings_updated(settings::notify /*kind*/)
{
    // The devices' switches of the user settings are taken over with the devices page.
}

void hwaccels::enumerate()
{
    const QString function = QStringLiteral("enumerate");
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
        added.name = QStringLiteral("Графический ускоритель %1 (%2)").arg(index).arg(type_name(type));
        added.context = context;
        added.decoders = found.names;
        added.pixel_formats = found.formats;
        list << added;
    }
    av_log_set_level(log_level);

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
