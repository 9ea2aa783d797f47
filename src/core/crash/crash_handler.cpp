#include "core/crash/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

// Everything the handler touches is prepared at install time: it runs in a process
// in an unknown state, so it allocates nothing, takes no locks and calls only
// async-signal-safe functions (backtrace() is loaded ahead so that its first call
// does not happen inside the handler).

namespace crash {

namespace {

constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int max_frames = 128;

char stem[PATH_MAX];
std::size_t stem_length = 0; // 0: no report is written
char report_path[PATH_MAX];
alignas(16) char alternate_stack[128 * 1024];
std::atomic_flag handling = ATOMIC_FLAG_INIT;

void write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void write_text(int fd, const char* text)
{
    write_all(fd, text, std::strlen(text));
}

// Writes value in decimal, at least width characters wide, padded on the left with
// pad; returns the number of characters. out needs 22 bytes.
std::size_t format_decimal(long long value, int width, char pad, char* out)
{
    char digits[24];
    std::size_t count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[count++] = '-';
    std::size_t length = 0;
    for (int i = static_cast<int>(count); i < width; ++i)
        out[length++] = pad;
    while (count > 0)
        out[length++] = digits[--count];
    out[length] = '\0';
    return length;
}

void write_decimal(int fd, long long value)
{
    char text[24];
    write_all(fd, text, format_decimal(value, 0, ' ', text));
}

void write_hex(int fd, std::uintptr_t value)
{
    char text[2 + sizeof(value) * 2];
    std::size_t length = sizeof(text);
    do {
        text[--length] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    text[--length] = 'x';
    text[--length] = '0';
    write_all(fd, text + length, sizeof(text) - length);
}

const char* signal_name(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "unexpected signal";
    }
}

// Creates the report file under the first free name for the time: always a new
// file, owner-only, never opened through a symbolic link. -1 when none can be
// created.
int create_report(std::time_t time)
{
    std::memcpy(report_path, stem, stem_length);
    const std::size_t suffix_length = dump_name_suffix(time, report_path + stem_length);
    // dump_name_suffix_buffer leaves room for "_99" before it.
    char* const extension = report_path + stem_length + suffix_length - 4; // ".dmp"
    for (int attempt = 0; attempt < report_name_attempts; ++attempt) {
        if (attempt > 0) {
            extension[0] = '_';
            const std::size_t digits = format_decimal(attempt, 0, ' ', extension + 1);
            std::memcpy(extension + 1 + digits, ".dmp", 5);
        }
        const int fd = ::open(report_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST && errno != ELOOP)
            return -1;
    }
    return -1;
}

void write_report(int signal, const siginfo_t* info)
{
    if (stem_length == 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int fd = create_report(now.tv_sec);
    if (fd < 0)
        return;

    write_text(fd, "Crash report of ");
    write_all(fd, stem, stem_length);
    write_text(fd, "\nProcess: ");
    write_decimal(fd, ::getpid());
    write_text(fd, "\nSignal: ");
    write_decimal(fd, signal);
    write_text(fd, " (");
    write_text(fd, signal_name(signal));
    write_text(fd, ")\nSignal code: ");
    write_decimal(fd, info != nullptr ? info->si_code : 0);
    write_text(fd, "\nFaulting address: ");
    if (info != nullptr && info->si_code > 0) {
        // Raised by the kernel for the faulting instruction or memory access.
        write_hex(fd, reinterpret_cast<std::uintptr_t>(info->si_addr));
    } else {
        // Sent with kill(), raise() or abort(): there is no faulting address.
        write_text(fd, "none, sent by process ");
        write_decimal(fd, info != nullptr ? info->si_pid : 0);
    }
    write_text(fd, "\nBacktrace:\n");
    void* frames[max_frames];
    const int count = backtrace(frames, max_frames);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

} // namespace

std::size_t dump_name_suffix(std::time_t time, char* out)
{
    // Civil date from a day count since 1970-01-01 (proleptic Gregorian calendar).
    const long long seconds = static_cast<long long>(time);
    long long days = seconds / 86400;
    long long second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    const long long shifted = days + 719468; // days since 0000-03-01
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long day_of_era = shifted - era * 146097;
    const long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long month_index = (5 * day_of_year + 2) / 153; // March = 0
    const long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const long long month = month_index < 10 ? month_index + 3 : month_index - 9;
    const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    // "_%4d%02d%02d_%02d%02d%02d.dmp"
    std::size_t length = 0;
    out[length++] = '_';
    length += format_decimal(year, 4, ' ', out + length);
    length += format_decimal(month, 2, '0', out + length);
    length += format_decimal(day, 2, '0', out + length);
    out[length++] = '_';
    length += format_decimal(second_of_day / 3600, 2, '0', out + length);
    length += format_decimal(second_of_day / 60 % 60, 2, '0', out + length);
    length += format_decimal(second_of_day % 60, 2, '0', out + length);
    std::memcpy(out + length, ".dmp", 5);
    return length + 4;
}

void write_minidump(int signal, siginfo_t* info, void*)
{
    if (!handling.test_and_set()) {
        write_report(signal, info);
    } else {
        // Another thread crashed first and is writing its report; it ends the process
        // when done. Should it hang, end the process from here after a while.
        for (int i = 0; i < 100; ++i) {
            timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    // Let the signal end the process as it would have without the handler, so that
    // whoever waits for it sees the signal. It is blocked until the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void install_handler()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    path[length > 0 ? length : 0] = '\0';
    install_handler(path);
}

void install_handler(const char* path_stem)
{
    const std::size_t length = path_stem != nullptr ? std::strlen(path_stem) : 0;
    if (length + dump_name_suffix_buffer <= sizeof(report_path)) {
        std::memcpy(stem, path_stem, length);
        stem_length = length;
    } else {
        stem_length = 0;
    }

    void* frame = nullptr;
    backtrace(&frame, 1);

    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof(alternate_stack);
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = write_minidump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : handled_signals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : handled_signals)
        sigaction(signal, &action, nullptr);
}

} // namespace crash
