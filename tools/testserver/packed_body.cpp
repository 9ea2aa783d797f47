#include "packed_body.h"

#include "transport.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace testserver {

namespace {

constexpr size_t piece = 1024 * 1024;

// Feeds the bytes that next(buffer, room) writes into one gzip stream until it gives 0.
// Runs of one byte (the generated bodies) pack fastest with strategy Z_RLE.
template <typename Source>
std::string gzip_from(Source next, int strategy)
{
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, strategy) != Z_OK)
        return std::string();
    std::string packed;
    std::vector<unsigned char> in(piece);
    std::vector<unsigned char> out(piece);
    int flush = Z_NO_FLUSH;
    do {
        const size_t n = next(reinterpret_cast<char*>(in.data()), in.size());
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(n);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

} // namespace

std::string gzip_text(const std::string& text)
{
    size_t at = 0;
    return gzip_from([&](char* buffer, size_t room) {
        const size_t n = std::min(room, text.size() - at);
        text.copy(buffer, n, at);
        at += n;
        return n;
    }, Z_DEFAULT_STRATEGY);
}

std::shared_ptr<const std::string> gzip_generated(uint64_t size)
{
    static std::mutex lock;
    static std::map<uint64_t, std::shared_ptr<const std::string>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto& kept = made[size];
    if (!kept) {
        uint64_t at = 0;
        kept = std::make_shared<const std::string>(gzip_from([&](char* buffer, size_t room) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(room, size - at));
            // Spaces but at the two ends (generated_byte), set at once: packing 1 GiB
            // byte by byte took seconds.
            std::memset(buffer, ' ', n);
            for (const uint64_t end : {uint64_t(0), size - 1}) {
                if (end >= at && end < at + n)
                    buffer[end - at] = generated_byte(end, size);
            }
            at += n;
            return n;
        }, Z_RLE));
    }
    return kept;
}

} // namespace testserver
