#include "common/camera/group.h"

namespace common::camera {

void group::for_each(const group_callback& on_group, const camera_callback& on_camera) const
{
    for (const group& child : groups) {
        if (on_group && !on_group(child))
            return;
        child.for_each(on_group, on_camera);
    }
    for (const ident& camera : cameras) {
        if (on_camera && !on_camera(camera))
            break;
    }
}

} // namespace common::camera
