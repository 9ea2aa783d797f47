// The one-time import of the settings that older versions of the client kept in the
// user's native settings store (on Linux INI files under the configuration folder):
// a few application settings, the last account and the saved views.
#pragma once

#include "common/sidenav_tags.h"
#include "settings/account.h"
#include "settings/app_settings.h"
#include "settings/user_settings.h"

#include <memory>

class QSettings;

namespace settings {

struct legacy_import {
    settings::app_settings app;
    settings::user_settings user;
    settings::account account;
};

// The settings store: organisation and application "Велунар".
std::unique_ptr<QSettings> open_legacy_settings_store();
// The views store: organisation named as the application is now, no application name.
std::unique_ptr<QSettings> open_legacy_views_store();

// Defaults, with what the two stores hold taken over.
legacy_import import_legacy_settings();

// Appends the records of a group of the views store: a folder, a grid view or a map
// view per named group; a group without a name only holds further groups.
void read_legacy_view_group(QSettings& store, const QString& group, sidenav_tags::record_list& output,
                            bool private_views);

// The icon of an imported grid view: ":svg/cam_view/grid%1.svg" with the whole square
// root of the cell count, at most 6.
QString legacy_grid_icon_name(qint64 count);

} // namespace settings
