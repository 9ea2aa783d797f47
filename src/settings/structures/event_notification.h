// How events of one subject from one camera are announced.
#pragma once

#include "common/camera/ident.h"
#include "serialization/serializable.h"

namespace settings::structures {

class event_notification : public serializable
{
public:
    // "camera" only when present; the flags and "subject" keep their value when missing.
    void read(const QJsonObject& object) override;
    // The camera as "id" and "guid" only.
    QJsonObject write() const override;

    common::camera::ident camera;
    bool enabled = false;
    bool sound = false;
    bool journal = false;
    bool popup = false;
    int subject = 0;
};

} // namespace settings::structures
