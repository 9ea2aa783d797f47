// The bounds of the API client's transport: how long a request may take as a whole and
// how large a reply may be, with the error texts of a request that passes them.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace api {

// Overall time limits (deadlines), from the start of a request to its complete reply:
// a reply that keeps trickling in is ended at its limit all the same.
constexpr int default_timeout_ms = 30000;  // requestPath with a timeout of 0
constexpr int download_timeout_ms = 5000;  // download_data
constexpr int async_timeout_ms = 30000;    // requestPathAsync

// How long the scheme probe of an address typed without a scheme waits for a TLS
// handshake. One that does not complete in that time fails the address: it never
// gives http.
constexpr int scheme_probe_timeout_ms = 2000;

// Replies larger than this are refused: no reply of the API comes near it.
constexpr qint64 max_reply_bytes = 64 * 1024 * 1024;

// The limits of the requests that take no time-out of their own (client::set_time_limits).
struct time_limits {
    int async_ms = async_timeout_ms;
    int download_ms = download_timeout_ms;
};

// The error text of a request that had no complete reply within timeout_ms.
QString timeout_error_text(int timeout_ms);
// The error text of a request ended unanswered because its sign-in was abandoned or
// the program ends.
QString cancelled_error_text();
// The error text of a reply larger than max_reply_bytes.
QString too_large_error_text();
// The error text of a reply whose body ended after received bytes, before its declared length.
QString short_reply_error_text(qint64 received, qint64 declared);

} // namespace api
