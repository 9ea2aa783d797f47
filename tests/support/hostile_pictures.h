// Pictures that cost a decoder far more than their size says, as a hostile server
// sends them: a progressive JPEG whose last scan is repeated thousands of times
// (libjpeg decodes the picture again for each), a PNG of 16 bits a channel.
#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QColor>

namespace testsupport {

// A grey picture of that size as a progressive JPEG (Qt's writer through libjpeg),
// its last scan, a refinement of the AC coefficients (a few bytes for a flat picture,
// yet a pass over every block), then written repeats times more.
inline QByteArray progressive_jpeg(const QSize& size, int repeats)
{
    QImage picture(size, QImage::Format_Grayscale8);
    picture.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(picture))
        return QByteArray();
    buffer.close();
    // The last start-of-scan marker up to the end-of-image marker is the last scan.
    const int last_scan = bytes.lastIndexOf(QByteArray("\xff\xda", 2));
    const int end = bytes.lastIndexOf(QByteArray("\xff\xd9", 2));
    if (last_scan < 0 || end < last_scan)
        return QByteArray();
    const QByteArray scan = bytes.mid(last_scan, end - last_scan);
    return bytes.left(end) + scan.repeated(repeats) + bytes.mid(end);
}

// A PNG of that size of 16 bits a channel (RGBA), of one colour: small as a file,
// 128 MB as the decoder's pixels.
inline QByteArray deep_png(const QSize& size)
{
    QImage picture(size, QImage::Format_RGBA64);
    picture.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace testsupport
