// Ownership of memory a C library hands over malloc'ed, as libxcb's replies and
// events: freed with free() when the owner goes.
#pragma once

#include <cstdlib>
#include <memory>

namespace utils {

template <typename T>
using malloced = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
malloced<T> own_malloced(T* pointer)
{
    return malloced<T>(pointer, &std::free);
}

} // namespace utils
