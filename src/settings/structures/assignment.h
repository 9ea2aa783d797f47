// One window of a display profile: a monitor, a content and how it is placed.
#pragma once

#include "serialization/serializable.h"
#include "settings/structures/content_spec.h"
#include "settings/structures/monitor_target.h"

#include <QtCore/QRect>

namespace settings::structures {

class assignment : public serializable
{
public:
    assignment();

    // "target_monitor" and "content" members keep their value when missing;
    // "geometry" is always replaced (missing: the null rectangle).
    void read(const QJsonObject& object) override;
    // "geometry" only when the rectangle is valid.
    QJsonObject write() const override;

    // Target by, value and label, content, placement and geometry.
    bool operator==(const assignment& other) const;
    bool operator!=(const assignment& other) const { return !(*this == other); }

    monitor_target target_monitor;
    content_spec content;
    QString placement; // "maximized" or "fullscreen"
    QRect geometry;
};

} // namespace settings::structures
