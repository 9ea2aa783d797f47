// Fuzzes the analytics endpoint's response reader: status lines, heads, lengths and
// bodies, fed in pieces the input chooses, each piece followed by taking every
// complete response.
#include "player/video_analytics_responses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Byte 0 picks the piece sizes (1 to 64 bytes, or the rest at once when 0); the rest
// is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int piece = data[0] % 65;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const int step = piece == 0 ? qMax(1, stream.size()) : piece;

    player::va_response_reader reader;
    qint64 taken = 0;
    bool failed = false;
    for (int i = 0; i < stream.size(); i += step) {
        reader.append(stream.mid(i, step));
        for (int guard = 0;; ++guard) {
            const player::va_response_reader::result r = reader.next();
            if (r.what == player::va_response_reader::status::incomplete)
                break;
            if (r.what == player::va_response_reader::status::failed) {
                if (r.error.isEmpty() || reader.has_partial())
                    abort();
                failed = true;
                break;
            }
            // Each response is taken once, with its whole head, and bounded.
            if (failed || r.body.size() > player::va_response_reader::max_body_size || guard > stream.size())
                abort();
            taken += r.body.size() + 1;
            if (taken > stream.size())
                abort();
        }
        if (failed && reader.next().what != player::va_response_reader::status::failed)
            abort();
    }
    return 0;
}
