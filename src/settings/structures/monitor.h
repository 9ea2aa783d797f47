// A saved description of one monitor.
#pragma once

#include "serialization/serializable.h"

#include <QtCore/QRect>
#include <QtCore/QSize>

namespace settings::structures {

class monitor_target;

class monitor : public serializable
{
public:
    // Missing members keep their value; "geometry" is always replaced (missing
    // numbers count as 0).
    void read(const QJsonObject& object) override;
    // All eight keys, "resolution" as {"width", "height"}.
    QJsonObject write() const override;

    // Every field but connected; scales are equal when |a - b| * 10^12 <= min(|a|, |b|).
    bool operator==(const monitor& other) const;
    bool operator!=(const monitor& other) const { return !(*this == other); }

    // The friendly name, else "Монитор %1" with screen_index + 1.
    QString display_name() const;
    // By hardware id when known, else by system name; labelled with display_name().
    monitor_target target() const;

    int screen_index = 0;
    QString system_name;
    QString friendly_name;
    QString hardware_id;
    QSize resolution{0, 0};
    double scale = 1.0;
    QRect geometry;
    bool is_primary = false;
    // False only for a placeholder that stands for a monitor a saved target names
    // but that is not present; never read, written or compared.
    bool connected = true;
};

} // namespace settings::structures
