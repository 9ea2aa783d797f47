// Fuzzes the walk of an MP4 file's top-level boxes that tells whether a clip that came
// without a length is whole: any bytes, fed at once and in pieces of the size the
// input's first byte picks, give the same answer and count every byte.
#include "downloads/mp4_boxes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const qint64 length = qint64(size) - 1;
    const qint64 piece = data[0] % 37 + 1;

    downloads::mp4_boxes once;
    once.feed(bytes, length);
    downloads::mp4_boxes pieces;
    for (qint64 at = 0; at < length; at += piece)
        pieces.feed(bytes + at, qMin(piece, length - at));
    if (once.whole() != pieces.whole() || once.start() != pieces.start() || once.size() != quint64(length)
        || pieces.size() != quint64(length))
        abort();
    if (length >= downloads::mp4_boxes::header_bytes && once.start() == downloads::mp4_boxes::opening::undecided) {
        // Only a first box of 64-bit size waits for more than its 8 bytes.
        if (length >= 16)
            abort();
    }
    return 0;
}
