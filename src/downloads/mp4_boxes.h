// Follows the top-level boxes of an MP4 file as its bytes pass, never holding more
// than one box header: whether the bytes start as an MP4 at all, and whether the file
// is whole (its boxes add up to its length and the movie's index is among them).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace downloads {

class mp4_boxes
{
public:
    enum class opening {
        undecided, // the first box header is not in yet
        mp4, // the first box is one an MP4 file starts with
        other, // anything else: text, another container, a box of no size
    };

    // Bytes of the first header that decide the opening.
    static constexpr int header_bytes = 8;

    // Takes the next bytes of the file.
    void feed(const char* data, qint64 size);
    void feed(const QByteArray& data) { feed(data.constData(), data.size()); }

    opening start() const { return first; }
    // True when every box so far was well formed, the bytes end where the last box
    // does (or inside a last box that runs to the end of the file) and the movie's
    // index ("moov") came.
    bool whole() const;
    quint64 size() const { return offset; }

private:
    void take_header();

    quint64 offset = 0; // bytes fed
    quint64 next = 0; // where the next box starts
    QByteArray header; // the part of the next box's header fed so far (at most 16 bytes)
    bool broken = false;
    bool to_end = false; // a box of size 0: it runs to the end of the file
    bool index = false; // "moov" came
    quint64 boxes = 0;
    opening first = opening::undecided;
};

} // namespace downloads
