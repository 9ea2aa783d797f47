// Pictures from servers and peers (archive pictures, previews, snapshots): what the
// decode would cost read from the bytes first, the work a picture may ask of the
// decoder bounded (its size, a progressive JPEG's scans, a PNG's depth), and the
// decode run on threads of its own, never on the GUI thread.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class QObject;

namespace utils {

// The most pixels a picture from outside may claim: a small file may claim any size
// in its header.
constexpr qint64 max_outside_picture_pixels = 4096LL * 4096LL;
// The most scans a JPEG may hold. libjpeg decodes the whole picture again for every
// scan of a progressive file, and a file of 200 KB may repeat one scan thousands of
// times; encoders write about ten (cjpeg -progressive: 10 for colour, 6 for grey).
constexpr int max_jpeg_scans = 32;
// The most bits a PNG's channel may have: 16-bit PNGs are decoded to 64-bit pixels
// and converted again, for no gain on the screen.
constexpr int max_png_depth = 8;

enum class picture_fault {
    none,
    empty,          // no bytes
    unreadable,     // not a picture of the formats taken, or a broken header
    too_large,      // claims more than the pixel bound
    too_many_scans, // a JPEG of more scans than max_jpeg_scans
    too_deep,       // a PNG deeper than max_png_depth
};

// What the header says, read without decoding a pixel.
struct picture_header {
    QByteArray format; // "jpeg", "png", "bmp" or "gif"
    QSize size;
    int scans = 0;     // a JPEG's start-of-scan markers
    int depth = 0;     // a PNG's bits per channel
};

// Whether the bytes may be decoded: picture_fault::none when they hold a JPEG, PNG,
// BMP or GIF within the bounds. Reads the bytes once, never decodes.
picture_fault check_picture(const QByteArray& bytes, qint64 max_pixels, picture_header* header = nullptr);

struct decoded_picture {
    QImage image;                     // null when refused or broken
    picture_fault fault = picture_fault::none;
    picture_header header;
};

// How a decode's target size is taken.
enum class picture_fit {
    exact,  // the picture at target, the aspect ratio ignored
    within, // the picture's own size, scaled down (aspect kept) when larger than target
};

// The picture checked and, within the bounds, decoded at target (a JPEG is then
// decoded at about that size, a fraction of the work), or at its own size when target
// is empty. May run on any thread.
decoded_picture decode_picture(const QByteArray& bytes, const QSize& target, qint64 max_pixels,
                               picture_fit fit = picture_fit::exact);

// English text of a fault for the journal.
QString picture_fault_text(picture_fault fault, const picture_header& header);

// Decodes on the pictures' own threads (two, shared by every caller), then runs done
// with the result on the application's (GUI) thread, where receiver lives; never when
// receiver is gone by then. A
// refused picture is written to the journal as a warning under source's name.
void decode_picture_aside(QByteArray bytes, const QSize& target, qint64 max_pixels, picture_fit fit,
                          QObject* receiver, const QString& source, std::function<void(decoded_picture)> done);

} // namespace utils
