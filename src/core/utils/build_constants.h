// The raw build identity. Defined in build_info.cpp, which CMake generates when it
// configures the build (cmake/VelunarBuildInfo.cmake); read it through app_version.h.
#pragma once

namespace utils::build_constants {

extern const int version_major;
extern const int version_minor;
extern const int version_patch;
// Commits of the source; 0 when it was not built from a git checkout.
extern const unsigned build_number;
// Short commit hash, or "unknown".
extern const char* const revision;
// Source branch, or "unknown".
extern const char* const branch;

} // namespace utils::build_constants
