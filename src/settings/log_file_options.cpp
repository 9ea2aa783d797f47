#include "settings/log_file_options.h"

namespace settings {

logs::log_file_options log_file_options(const settings::user_settings::logging_& logging)
{
    logs::log_file_options options;
    options.enable = logging.enable;
    options.directory = logging.directory;
    options.compress = logging.rotation.compress;
    options.delete_old = logging.rotation.delete_;
    options.delete_after = logging.rotation.delete_after;
    return options;
}

} // namespace settings
