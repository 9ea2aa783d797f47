// Test child of the crash handler tests: installs the handler, then crashes.
//   crash_child <abort|null|overflow> [stem]
// Without a stem the reports are named after the executable, as in the program.
#include "core/crash/crash_handler.h"

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

extern "C" {

volatile bool keep_recursing = true;

__attribute__((noinline)) void crash_by_abort()
{
    // Called through a pointer, the call is not the function's last instruction, so
    // its return address still lies inside the function for the backtrace's names.
    void (*volatile abort_now)() = std::abort;
    abort_now();
}

// A real fault, also in sanitizer builds (whose null check would end the run first).
__attribute__((noinline, no_sanitize("undefined"))) void crash_by_null()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 42;
}

// Runs out of stack: the handler then only works on its alternate stack.
__attribute__((noinline)) int crash_by_overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!keep_recursing)
        return frame[0];
    return crash_by_overflow(depth + 1) + frame[0];
}

} // extern "C"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (argc > 2)
        crash::install_handler(argv[2]);
    else
        crash::install_handler();

    // No core files from the crashes the tests cause.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    if (std::strcmp(argv[1], "abort") == 0)
        crash_by_abort();
    else if (std::strcmp(argv[1], "null") == 0)
        crash_by_null();
    else if (std::strcmp(argv[1], "overflow") == 0)
        return crash_by_overflow(0);
    return 3;
}
