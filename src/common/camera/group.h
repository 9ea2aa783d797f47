// One node of the camera group tree.
#pragma once

#include "common/camera/ident.h"

#include <functional>

namespace common::camera {

class group
{
public:
    using group_callback = std::function<bool(const group&)>;
    using camera_callback = std::function<bool(const ident&)>;

    // Depth first: each child group (the group callback returning false ends this
    // node's walk at once), then this node's cameras (false ends the camera loop).
    void for_each(const group_callback& on_group, const camera_callback& on_camera) const;

    ident_list cameras;
    QList<group> groups;
    int id = 0;
    int level = 0;
    QString name;
};

} // namespace common::camera
