// The last frame shown of each camera, drawn behind a cell's loading spinner.
#pragma once

#include "common/camera/ident.h"

#include <QtGui/QPixmap>

namespace db::cache {

class preview
{
public:
    // Null when the camera has none. Any thread.
    static QPixmap get(const common::camera::ident& camera);
    // Replaces the camera's preview. Any thread.
    static void insert(const common::camera::ident& camera, const QPixmap& frame);
    // Forgets every preview (tests, sign-out).
    static void clear();
};

} // namespace db::cache
