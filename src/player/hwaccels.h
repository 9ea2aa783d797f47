// The process-wide list of the graphics devices on which video can be decoded:
// the CUDA and QSV devices that FFmpeg opens and that have an H.264 or HEVC
// decoder of their type.
#pragma once

#include "app/mixins/logging/writer.h"
#include "settings/reader.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

struct AVBufferRef;

namespace db::hw {

class hwaccels : public QObject, public settings::reader, public mixins::logging::writer
{
    Q_OBJECT

public:
    struct device {
        bool enabled = true;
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

    ~hwaccels() override;
    hwaccels(const hwaccels&) = delete;
    hwaccels& operator=(const hwaccels&) = delete;

    int count() const { return list.size(); }
    // The devices' names, in device-index order.
    QStringList device_names() const;

public slots:
    void settings_updated(settings::notify kind) override;

private:
    hwaccels();
    // Asks FFmpeg for the decoders and opens a context per device index while one opens.
    void enumerate();

    QList<device> list;
};

} // namespace db::hw
