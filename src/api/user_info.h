// What the rest of the program reads of an account's stored user settings.
#pragma once

#include "storage/schema.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QJsonObject;

namespace api {

struct user_info {
    bool bookmarks_enabled = false;   // "IsArchiveBookmarksUseEnabled"
    QString event_source_address;     // "EventSourceAddress"
    bool guard_user = false;          // "IsGuardUser"
    bool account_admin = false;       // "IsAccountUserAdmin"
    int max_archive_speed = 0;        // "MaxArchiveSpeed"
    bool offline = false;             // "IsOffline"
    QList<common::schema> schemas;    // "Schemas", in order
    QString server_settings_url;      // "ServerSettingsUrlInApp"
    bool snapshot_jpeg = false;       // "UseSnapVideoJpeg"

    // Flags are integer flags (a number other than 0). Every object of "Schemas"
    // becomes a plan of the given server; other elements are skipped and counted
    // in skipped_schemas.
    static user_info read(const QJsonObject& settings, const QString& server, int* skipped_schemas = nullptr);
};

} // namespace api
