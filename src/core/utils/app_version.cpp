#include "core/utils/app_version.h"

#include "core/utils/build_constants.h"

namespace utils {

QString app_version()
{
    return QStringLiteral("%1.%2.%3")
        .arg(build_constants::version_major)
        .arg(build_constants::version_minor)
        .arg(build_constants::version_patch);
}

quint32 app_build()
{
    return build_constants::build_number;
}

QString app_revision()
{
    return QString::fromLatin1(build_constants::revision);
}

QString app_branch()
{
    return QString::fromLatin1(build_constants::branch);
}

QString capabilities_text(const QString& separator)
{
    static const QStringList capabilities{QStringLiteral("sip")};
    return capabilities.join(separator);
}

} // namespace utils
