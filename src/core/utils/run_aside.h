// Work that would hold the GUI thread for long (a reply of megabytes read and
// parsed, a list of thousands built), run on a thread of its own while the
// caller's event loop keeps turning.
#pragma once

#include <functional>

namespace utils {

// Runs work on a new thread, which has an event loop of its own for blocking
// requests, and returns once it has finished; meanwhile the calling thread's events
// are processed, as in the local loop of a blocking request. work must end by
// itself within a bound (its requests carry deadlines): it is waited for even when
// the application quits meanwhile. An exception it throws is thrown again here.
void run_aside(const std::function<void()>& work);

} // namespace utils
