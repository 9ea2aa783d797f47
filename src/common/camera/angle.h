// Image rotation of a camera.
#pragma once

#include <QtCore/QMetaType>

namespace common::camera {

enum class angle : qint32 {
    none = 0,
    cw90 = 1,   // 90° clockwise
    cw180 = 2,  // 180°
    ccw90 = 3,  // 90° counter-clockwise
};

// One more quarter turn clockwise: 0 → 1 → 2 → 3 → 0.
void next_rotation(angle& value);
// The angle of an integer; values outside 0–3 give none.
angle angle_from_int(int value);

} // namespace common::camera

Q_DECLARE_METATYPE(common::camera::angle)
