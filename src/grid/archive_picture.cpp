#include "grid/archive_picture.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

namespace grid {

QImage read_archive_picture(const QByteArray& data, const QSize& target)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > max_archive_picture_pixels)
        return QImage();
    // A JPEG is then decoded at about the size shown, which costs a fraction of the whole.
    if (!target.isEmpty())
        reader.setScaledSize(target);
    return reader.read();
}

} // namespace grid
