// Crash reports: a handler for the fatal signals writes a small text report next to
// the executable, then lets the signal end the process as usual.
#pragma once

#include <csignal>
#include <cstddef>
#include <ctime>

namespace crash {

// Length of what dump_name_suffix writes for any time before the year 10000.
constexpr std::size_t dump_name_suffix_length = 20;
// Size of the buffer that dump_name_suffix needs for any time, with room for the
// number that a report puts before ".dmp" when the name is taken.
constexpr std::size_t dump_name_suffix_buffer = 40;
// Names a report tries: the plain one, then "_1" … "_99" before ".dmp".
constexpr int report_name_attempts = 100;

// Installs write_minidump for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, running on
// an alternate stack of the calling thread. Reports are named after the running
// executable: "<executable path>_YYYYMMDD_HHMMSS.dmp" in UTC. A report is always a
// new owner-only file: when the name exists (a report of the same second, or
// anything planted there, symbolic links included) it takes the next of
// "<…>_YYYYMMDD_HHMMSS_1.dmp" … "_99.dmp". Call it first in main.
void install_handler();
// The same with another path stem; an empty stem, or one too long for a path, writes
// no report.
void install_handler(const char* stem);

// The signal handler: writes the report (signal, faulting address, backtrace), then
// restores the signal's default action and raises it again. Async-signal-safe; a
// report that cannot be created (no free name among report_name_attempts) is
// skipped silently.
void write_minidump(int signal, siginfo_t* info, void* context);

// Writes "_YYYYMMDD_HHMMSS.dmp" for the UTC time into out (dump_name_suffix_buffer
// bytes), NUL-terminated; returns its length. Async-signal-safe.
std::size_t dump_name_suffix(std::time_t time, char* out);

} // namespace crash
