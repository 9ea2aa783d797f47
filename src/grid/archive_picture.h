// The archive picture a camera cell shows while a timeline is dragged, read from the
// server's bytes within bounds on its size and on the work of its decode.
#pragma once

#include "core/utils/outside_picture.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>

class QObject;

namespace grid {

// The most pixels an archive picture may claim, as for the navigation previews: a
// small file may claim any size in its header.
constexpr qint64 max_archive_picture_pixels = utils::max_outside_picture_pixels;

// The picture in data at the size shown (target, the aspect ratio ignored; the
// picture's own size when target is empty). A null image when data holds no picture,
// does not tell its size before decoding, claims more than max_archive_picture_pixels
// or asks the decoder for more work than the bounds of utils::check_picture: such a
// picture is never decoded. Any thread.
QImage read_archive_picture(const QByteArray& data, const QSize& target);

// The same on the pictures' own threads; done gets the image (null when refused, with
// a journal line) on the GUI thread, unless receiver is gone by then.
void read_archive_picture_aside(const QByteArray& data, const QSize& target, QObject* receiver,
                                std::function<void(QImage)> done);

} // namespace grid
