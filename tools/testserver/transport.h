// Transport faults of forced answers: a connection dropped without an answer (closed or
// reset), and bodies sent in drips, generated to a given size or under a wrong length.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testserver {

// Sends a body in pieces of bytes with a pause of every_ms before each but the first.
struct drip_pace {
    int bytes = 0;       // 0: no drip, the body goes out at once
    int every_ms = 0;
};

// Pauses for ms (0: only checks); false when the server stops meanwhile.
using pause_fn = std::function<bool(int ms)>;

// What became of one shaped body: how much of it went out and when it ended (times in
// milliseconds since the epoch, 0 until then). Written by the connection's thread.
struct shaped_record {
    std::string path;
    uint64_t size = 0;
    uint64_t mark_after = 0;   // 0: no mark
    std::mutex lock;
    uint64_t sent = 0;
    bool ended = false;
    bool complete = false;     // every byte was written
    int64_t started_ms = 0;
    int64_t mark_ms = 0;       // when sent first reached mark_after
    int64_t ended_ms = 0;      // when the last byte went out or a write failed
};

// How a body leaves the server.
struct body_shape {
    drip_pace drip;
    std::optional<uint64_t> generated;        // a generated body of this size instead of res.body
    std::optional<uint64_t> declared_length;  // the Content-Length sent instead of the real one
    bool no_length = false;                   // no Content-Length: the body ends with the connection
    bool packed = false;                      // the body goes gzip-packed ("Content-Encoding: gzip")
    bool mp4 = false;                         // the generated body is an MP4's boxes (ftyp, moov, mdat)
    std::shared_ptr<shaped_record> record;    // when set, filled in as the body goes out
};

// The generated body of a size: a JSON array of spaces, "[" and "]" at the ends
// (sizes under 2 give spaces only).
char generated_byte(uint64_t offset, uint64_t size);
// The generated MP4 body of a size starts with these bytes and has zeros after them:
// a 24-byte "ftyp", an empty "moov" and an "mdat" to the end (64-bit size past 4 GiB).
// Under 48 bytes it is only the start of that.
std::string generated_mp4_head(uint64_t size);

// Ends the connection that req came on without an answer: closed (FIN), or reset (RST,
// SO_LINGER 0) when reset is set. Nothing that the server writes afterwards reaches the
// client. False when the connection's socket could not be found.
bool drop_connection(const httplib::Request& req, bool reset);

// Replaces res's body (res.body, or the generated one) by one written as shape says.
// A packed body is packed first; its length is then that of the packed bytes. A declared
// length other than the real size, or none, ends the connection once the whole real
// body has been written.
void shape_body(httplib::Response& res, const body_shape& shape, const std::string& content_type, pause_fn pause);

} // namespace testserver
