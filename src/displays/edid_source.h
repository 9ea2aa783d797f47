// Where the EDID block of a monitor comes from: the output's RandR property "EDID"
// on the X display the program runs on, else the file the kernel's display driver
// keeps for the connector.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace displays {

class edid_source
{
public:
    // At most this much of a block is read; blocks shorter than a base block count
    // as none.
    static constexpr int max_edid_size = 512;
    // The kernel's connectors, as "card<n>-<output name>" folders holding "edid".
    static const QString default_drm_root;

    // With use_randr, the X display is asked first (only on the "xcb" platform).
    explicit edid_source(QString drm_root = default_drm_root, bool use_randr = true);

    // The block of the output with that system name; empty when none has one.
    QByteArray edid(const QString& system_name) const;
    // The output's RandR property "EDID", through a connection of its own to the
    // display of $DISPLAY; empty off the "xcb" platform or without the property.
    static QByteArray randr_edid(const QString& system_name);
    // "<drm_root>/card<n>-<system name>/edid", the first of them with a block.
    QByteArray drm_edid(const QString& system_name) const;

private:
    QString drm_root;
    bool use_randr;
};

// The name that the EDID of the output gives (displays::edid_monitor_name); empty
// without a block. There is no device description to fall back on.
QString device_monitor_name(const QString& system_name, const edid_source& source);

} // namespace displays
