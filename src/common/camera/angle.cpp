#include "common/camera/angle.h"

namespace common::camera {

void next_rotation(angle& value)
{
    value = angle_from_int((static_cast<int>(value) + 1) % 4);
}

angle angle_from_int(int value)
{
    return value >= 0 && value <= 3 ? static_cast<angle>(value) : angle::none;
}

} // namespace common::camera
