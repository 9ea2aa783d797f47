// The process-wide list of the graphics devices on which video can be decoded:
// the CUDA and QSV devices that FFmpeg opens and that have an H.264 or HEVC
// decoder of their type.
#pragma once

#include "core/mixins/logging/writer.h"
#include "settings/reader.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <atomic>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVBufferRef;
struct AVCodecContext;

namespace settings {
class manager;
}

namespace db::hw {

class hwaccels : public QObject, public settings::reader, public mixins::logging::writer
{
    Q_OBJECT

public:
    struct device {
        // May be handed out; switched from the GUI thread, read by player threads.
        std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(true);
        // The FFmpeg device index.
        int index = 0;
        // "Графический ускоритель %1 (%2)": the device index and FFmpeg's type name.
        QString name;
        // The device context, owned by the registry.
        AVBufferRef* context = nullptr;
        // The H.264 and HEVC decoders with a configuration for the device's type, in
        // FFmpeg's order, and the hardware pixel format of each.
        QStringList decoders;
        QList<int> pixel_formats;
    };

    // The registry, created on the first call (GUI thread, before any player
    // thread exists): it lists the devices and subscribes to the settings.
    static hwaccels* instance();

    // A registry without devices, keeping its switches in `settings` (the process's
    // manager for nullptr); `enumerate` or `adopt` fills it.
    explicit hwaccels(settings::manager* settings = nullptr);
    ~hwaccels() override;
    hwaccels(const hwaccels&) = delete;
    hwaccels& operator=(const hwaccels&) = delete;

    // Asks FFmpeg for the decoders and opens a context per device index while one
    // opens, then adopts what it found.
    void enumerate();
    // Takes over the devices found (their contexts become the registry's) and their
    // switches from the saved list of the user settings; the saved list is replaced
    // when it is empty, of another length or names another device at an index, and
    // then a new device is saved switched off (it is used for this run). True when
    // the saved list was replaced.
    bool adopt(const QList<device>& found);

    int count() const { return list.size(); }
    // The devices' names, in device-index order.
    QStringList device_names() const;
    bool is_enabled(int position) const;

    // Player thread, in this order. A new reference to the context of the next
    // enabled device in turn (the caller unreferences it), or null: decode in software.
    AVBufferRef* next_device();
    // The decoder to open for `codec_id` on the device this thread was handed last:
    // its first decoder named "h264_…" or "hevc_…", else "h264" or "hevc".
    QString decoder_name(int codec_id) const;
    // That device's hardware pixel format (NV12 when it names none).
    int pixel_format() const;

    // Makes `context` negotiate `format`: sets get_hw_format as its get_format
    // callback and remembers the format for this context alone.
    static void install_hw_format(AVCodecContext* context, int format);
    // Forgets the context's format (before the context is freed).
    static void forget_hw_format(AVCodecContext* context);
    // The get_format callback: the context's own hardware format when offered, else
    // none (AV_PIX_FMT_NONE).
    static AVPixelFormat get_hw_format(AVCodecContext* context, const AVPixelFormat* offered);

public slots:
    void settings_updated(settings::notify kind) override;

private:
    // The device handed out last to the calling thread, or nullptr.
    const device* last_device() const;

    settings::manager* settings = nullptr;
    // This registry among all made in the process: the key of the per-thread record
    // of the device handed out last.
    const quint64 number;
    QList<device> list;
    std::atomic<int> turn{0};
};

} // namespace db::hw
