// Loads FFmpeg's and OpenCV's libraries for the application module's stubs
// (deferred_stubs.S) at the first call of any of their functions, so the start to
// the login window does not pay for them and the ~150 libraries they bring.
#include "core/utils/ffmpeg_loading.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#define DEFERRED_LIBRARY(lib, file)
#define DEFERRED_FUNCTION(lib, name) extern "C" __attribute__((visibility("hidden"))) void* velunar_deferred_pointer_##name;
#include "app/startup/deferred_functions.h"
#undef DEFERRED_FUNCTION
#undef DEFERRED_LIBRARY

namespace {

enum class library {
#define DEFERRED_LIBRARY(lib, file) lib,
#define DEFERRED_FUNCTION(lib, name)
#include "app/startup/deferred_functions.h"
#undef DEFERRED_FUNCTION
#undef DEFERRED_LIBRARY
    count
};

const char* const library_files[] = {
#define DEFERRED_LIBRARY(lib, file) file,
#define DEFERRED_FUNCTION(lib, name)
#include "app/startup/deferred_functions.h"
#undef DEFERRED_FUNCTION
#undef DEFERRED_LIBRARY
};

struct function_entry {
    library from;
    const char* name;
    void** pointer;
};

const function_entry functions[] = {
#define DEFERRED_LIBRARY(lib, file)
#define DEFERRED_FUNCTION(lib, name) {library::lib, #name, &velunar_deferred_pointer_##name},
#include "app/startup/deferred_functions.h"
#undef DEFERRED_FUNCTION
#undef DEFERRED_LIBRARY
};

std::once_flag load_once;

// A program that cannot load its video libraries cannot play anything: it says why
// and ends.
[[noreturn]] void fail(const char* what, const char* name, const char* reason)
{
    std::fprintf(stderr, "velunar: cannot load the video libraries (FFmpeg, OpenCV): %s %s: %s\n", what, name, reason ? reason : "unknown error");
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

constexpr std::size_t function_count = sizeof functions / sizeof functions[0];

// The functions as found, kept for the loading thread's set-up calls while the
// stubs' pointers are still empty.
void* found[function_count] = {};
thread_local bool setting_up = false;

void load()
{
    void* handles[static_cast<int>(library::count)] = {};
    for (int index = 0; index < static_cast<int>(library::count); ++index) {
        // Global, so each library finds the ones it needs as they are.
        handles[index] = dlopen(library_files[index], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[index])
            fail("library", library_files[index], dlerror());
    }
    for (std::size_t index = 0; index < function_count; ++index) {
        const function_entry& entry = functions[index];
        found[index] = dlsym(handles[static_cast<int>(entry.from)], entry.name);
        if (!found[index])
            fail("function", entry.name, dlerror());
    }
    // FFmpeg's set-up (its log route) runs before any stub's pointer is set, so no
    // other thread calls FFmpeg before it is done (they wait for the loading).
    setting_up = true;
    utils::ffmpeg_loading::loaded();
    setting_up = false;
    for (std::size_t index = 0; index < function_count; ++index)
        __atomic_store_n(functions[index].pointer, found[index], __ATOMIC_RELEASE);
}

} // namespace

// The stubs' first call: loads once (other threads wait for it) and gives the
// function asked for.
extern "C" __attribute__((visibility("hidden"))) void* velunar_deferred_bind(void** pointer)
{
    if (setting_up) {
        for (std::size_t index = 0; index < function_count; ++index) {
            if (functions[index].pointer == pointer)
                return found[index];
        }
    }
    std::call_once(load_once, load);
    return __atomic_load_n(pointer, __ATOMIC_ACQUIRE);
}
