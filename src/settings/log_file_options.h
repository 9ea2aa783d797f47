// The logging section of the user settings as the journal takes it: start-up and the
// recording page of the settings window hand the journal the same options.
#pragma once

#include "core/logs/log_file_options.h"
#include "settings/user_settings.h"

namespace settings {

logs::log_file_options log_file_options(const settings::user_settings::logging_& logging);

} // namespace settings
