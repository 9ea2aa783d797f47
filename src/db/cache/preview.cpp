#include "db/cache/preview.h"

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QPair>

namespace db::cache {

namespace {

using camera_key = QPair<QString, uint>;

QMutex& mutex()
{
    static QMutex m;
    return m;
}

QMap<camera_key, QPixmap>& previews()
{
    static QMap<camera_key, QPixmap> map;
    return map;
}

} // namespace

QPixmap preview::get(const common::camera::ident& camera)
{
    QMutexLocker lock(&mutex());
    return previews().value(camera_key(camera.server, camera.id));
}

void preview::insert(const common::camera::ident& camera, const QPixmap& frame)
{
    QMutexLocker lock(&mutex());
    previews().insert(camera_key(camera.server, camera.id), frame);
}

void preview::clear()
{
    QMutexLocker lock(&mutex());
    previews().clear();
}

} // namespace db::cache
