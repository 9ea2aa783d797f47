#include "api/user_info.h"

#include "api/reply_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace api {

user_info user_info::read(const QJsonObject& settings, const QString& server, int* skipped_schemas)
{
    user_info info;
    info.bookmarks_enabled = integer_flag(settings.value(QStringLiteral("IsArchiveBookmarksUseEnabled")));
    info.event_source_address = settings.value(QStringLiteral("EventSourceAddress")).toString();
    info.guard_user = integer_flag(settings.value(QStringLiteral("IsGuardUser")));
    info.account_admin = integer_flag(settings.value(QStringLiteral("IsAccountUserAdmin")));
    info.offline = integer_flag(settings.value(QStringLiteral("IsOffline")));
    info.max_archive_speed = settings.value(QStringLiteral("MaxArchiveSpeed")).toInt();
    info.server_settings_url = settings.value(QStringLiteral("ServerSettingsUrlInApp")).toString();
    info.snapshot_jpeg = integer_flag(settings.value(QStringLiteral("UseSnapVideoJpeg")));

    int skipped = 0;
    for (const QJsonValue& element : settings.value(QStringLiteral("Schemas")).toArray()) {
        if (!element.isObject()) {
            ++skipped;
            continue;
        }
        const QJsonObject object = element.toObject();
        common::schema plan;
        plan.id = object.value(QStringLiteral("ID")).toInt();
        plan.name = object.value(QStringLiteral("Name")).toString();
        plan.parent_id = object.value(QStringLiteral("ParentID")).toInt();
        plan.server = server;
        plan.url = object.value(QStringLiteral("URL")).toString();
        info.schemas.append(plan);
    }
    if (skipped_schemas)
        *skipped_schemas = skipped;
    return info;
}

} // namespace api
