// The client's build identity: version, build number, revision, branch and the
// capabilities built in. Set by the build (see cmake/VelunarBuildInfo.cmake).
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace utils {

// "major.minor.patch", e.g. "2.3.9".
QString app_version();
// The build number that update offers are compared with.
quint32 app_build();
// Short commit hash of the source ("unknown" outside a git checkout).
QString app_revision();
// Source branch as git names it ("unknown" outside a git checkout).
QString app_branch();
// The capabilities built into the program, joined by the separator.
QString capabilities_text(const QString& separator);

} // namespace utils
