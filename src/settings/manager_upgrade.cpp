// Older configurations: the backup copy of an older user settings file and its upgrade.
#include "settings/manager.h"

#include "settings/settings_file.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace settings {

bool manager::needs_legacy_import() const
{
    return false;
}

bool manager::init_v1_upgrade_step(const load_callbacks&)
{
    return true;
}

bool manager::backup_user_file()
{
    const settings_file_content content = read_settings_file(user_file);
    if (!content.has_version() || content.version() == 0)
        return false;
    const QString backup = numbered_file_name(user_file, content.version());
    // An existing backup is never replaced.
    if (QFileInfo::exists(backup))
        return false;
    if (!QFile::copy(user_file, backup)) {
        warning(QStringLiteral("backup_user_file"), QStringLiteral("Cannot copy %1 to %2").arg(user_file, backup));
        return false;
    }
    restrict_to_owner(backup);
    return true;
}

bool manager::upgrade_user_config()
{
    warning(QStringLiteral("upgrade_user_config"), QStringLiteral("Upgrades of older user settings files are not supported yet"));
    return false;
}

} // namespace settings
