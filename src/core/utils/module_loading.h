// Finding one of the program's own plug-in modules (the web views, the SIP client)
// and the function it is entered by.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace utils {

// Looks for the module `name` beside the executable, then in `build_folder` (where
// the build put it, for copied executables and tests), then on the library path,
// and resolves `entry_point` with every symbol bound at once, so a module that does
// not fit fails here rather than in a later call. The module stays loaded for the
// rest of the run. Null when no candidate gives the entry; `error` then holds each
// candidate's failure.
QFunctionPointer resolve_module_entry(const char* name, const char* entry_point, const char* build_folder,
                                      QString* error);

} // namespace utils
