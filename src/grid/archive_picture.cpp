#include "grid/archive_picture.h"

namespace grid {

QImage read_archive_picture(const QByteArray& data, const QSize& target)
{
    return utils::decode_picture(data, target, max_archive_picture_pixels).image;
}

void read_archive_picture_aside(const QByteArray& data, const QSize& target, QObject* receiver,
                                std::function<void(QImage)> done)
{
    utils::decode_picture_aside(data, target, max_archive_picture_pixels, utils::picture_fit::exact, receiver,
                                QStringLiteral("read_archive_picture"),
                                [done = std::move(done)](utils::decoded_picture picture) { done(picture.image); });
}

} // namespace grid
