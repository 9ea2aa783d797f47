// Facts of the main server's account for windows that have no server at hand:
// the settings page and the feedback report.
#pragma once

#include <QtCore/QString>

namespace api {

// The main server's "IsAccountUserAdmin" user setting; false with no server.
bool default_is_account_user_admin();
// The main server's address, "scheme://host[:port]" or "host[:port]"; "" with no server.
QString default_server_address(bool with_scheme);
// The login signed in to the main server; "" with no server.
QString default_login();
// The main server's UTC offset in seconds; 0 with no server.
int default_time_offset();

} // namespace api
