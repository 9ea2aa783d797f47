// The archive picture a camera cell shows while a timeline is dragged, read from the
// server's bytes within a bound on its size.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

namespace grid {

// The most pixels an archive picture may claim, as for the navigation previews: the
// bytes are read on the GUI thread, and a small file may claim any size in its header.
constexpr qint64 max_archive_picture_pixels = 4096LL * 4096LL;

// The picture in data at the size shown (target, the aspect ratio ignored; the
// picture's own size when target is empty). A null image when data holds no picture,
// does not tell its size before decoding, or claims more than
// max_archive_picture_pixels: such a picture is never decoded.
QImage read_archive_picture(const QByteArray& data, const QSize& target);

} // namespace grid
