#include "core/utils/outside_picture.h"

#include "core/utils/core_log.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>

namespace utils {

namespace {

quint32 big_endian(const uchar* p, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Walks a JPEG's segments: the frame header gives the size, every start-of-scan
// counts; entropy-coded data is skipped up to the next marker. Stops at the end of
// the image, at the first scan over the bound, or where the bytes end.
picture_fault read_jpeg(const QByteArray& bytes, picture_header& header)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const int n = bytes.size();
    int i = 2;
    while (i + 1 < n) {
        if (b[i] != 0xFF)
            return header.size.isValid() && header.scans > 0 ? picture_fault::none : picture_fault::unreadable;
        while (i + 1 < n && b[i + 1] == 0xFF) // fill bytes
            ++i;
        if (i + 1 >= n)
            break;
        const uchar marker = b[i + 1];
        i += 2;
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            break;
        const int length = int(big_endian(b + i, 2));
        if (length < 2)
            return picture_fault::unreadable;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 7 > n)
                return picture_fault::unreadable;
            header.size = QSize(int(big_endian(b + i + 5, 2)), int(big_endian(b + i + 3, 2)));
        }
        i += length;
        if (marker != 0xDA)
            continue;
        if (++header.scans > max_jpeg_scans)
            return picture_fault::too_many_scans;
        // The scan's data: up to a marker other than a stuffed byte or a restart.
        while (i + 1 < n) {
            if (b[i] == 0xFF) {
                const uchar next = b[i + 1];
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                    break;
                if (next == 0xFF) {
                    ++i;
                    continue;
                }
                i += 2;
                continue;
            }
            ++i;
        }
    }
    // A picture is its frame and at least one scan; a file that ends before them (a
    // segment's length past the end) holds nothing to decode.
    return header.size.isValid() && header.scans > 0 ? picture_fault::none : picture_fault::unreadable;
}

QThreadPool* picture_threads()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

} // namespace

picture_fault check_picture(const QByteArray& bytes, qint64 max_pixels, picture_header* out)
{
    picture_header header;
    picture_fault fault = picture_fault::none;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.isEmpty()) {
        fault = picture_fault::empty;
    } else if (bytes.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        header.format = "jpeg";
        fault = read_jpeg(bytes, header);
    } else if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        header.format = "png";
        // The first chunk is the header: its length, "IHDR", width, height, depth.
        if (bytes.size() < 26 || bytes.mid(12, 4) != "IHDR") {
            fault = picture_fault::unreadable;
        } else {
            header.size = QSize(int(qMin<quint32>(big_endian(b + 16, 4), INT_MAX)),
                                int(qMin<quint32>(big_endian(b + 20, 4), INT_MAX)));
            header.depth = b[24];
            if (header.depth > max_png_depth)
                fault = picture_fault::too_deep;
        }
    } else if (bytes.startsWith("BM") || bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        header.format = bytes.startsWith("BM") ? "bmp" : "gif";
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, header.format);
        header.size = reader.size();
    } else {
        fault = picture_fault::unreadable;
    }
    if (fault == picture_fault::none) {
        if (!header.size.isValid() || header.size.isEmpty())
            fault = picture_fault::unreadable;
        else if (qint64(header.size.width()) * header.size.height() > max_pixels)
            fault = picture_fault::too_large;
    }
    if (out)
        *out = header;
    return fault;
}

decoded_picture decode_picture(const QByteArray& bytes, const QSize& target, qint64 max_pixels, picture_fit fit)
{
    decoded_picture result;
    result.fault = check_picture(bytes, max_pixels, &result.header);
    if (result.fault != picture_fault::none)
        return result;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) {
        result.fault = picture_fault::unreadable;
        return result;
    }
    QImageReader reader(&buffer, result.header.format);
    if (!target.isEmpty()) {
        const QSize own = result.header.size;
        if (fit == picture_fit::exact)
            reader.setScaledSize(target);
        else if (own.width() > target.width() || own.height() > target.height())
            reader.setScaledSize(own.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    result.image = reader.read();
    if (result.image.isNull())
        result.fault = picture_fault::unreadable;
    return result;
}

QString picture_fault_text(picture_fault fault, const picture_header& header)
{
    const QString size = QStringLiteral("%1x%2").arg(header.size.width()).arg(header.size.height());
    switch (fault) {
    case picture_fault::none: return QString();
    case picture_fault::empty: return QStringLiteral("no picture");
    case picture_fault::unreadable: return QStringLiteral("not a readable picture");
    case picture_fault::too_large:
        return QStringLiteral("picture of %1 pixels is over the bound of %2").arg(size).arg(max_outside_picture_pixels);
    case picture_fault::too_many_scans:
        return QStringLiteral("JPEG of more than %1 scans refused").arg(max_jpeg_scans);
    case picture_fault::too_deep:
        return QStringLiteral("PNG of %1 bits a channel refused").arg(header.depth);
    }
    return QString();
}

void decode_picture_aside(QByteArray bytes, const QSize& target, qint64 max_pixels, picture_fit fit,
                          QObject* receiver, const QString& source, std::function<void(decoded_picture)> done)
{
    QPointer<QObject> guard(receiver);
    picture_threads()->start([guard, source, target, max_pixels, fit, bytes = std::move(bytes),
                              done = std::move(done)]() mutable {
        decoded_picture result = decode_picture(bytes, target, max_pixels, fit);
        bytes.clear();
        if (result.fault != picture_fault::none && result.fault != picture_fault::empty)
            core_log(logs::message_level::warning, source,
                     QStringLiteral("Picture dropped: %1").arg(picture_fault_text(result.fault, result.header)));
        // The receiver is looked at on its own thread only, where it may be destroyed.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, result = std::move(result), done = std::move(done)]() mutable {
                if (guard)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace utils
