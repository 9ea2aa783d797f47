// The API client of the main server (the one signed in first), for the pages that
// depend on what that server offers.
#pragma once

namespace api {
class client;
}

namespace settings::pages {

// Null while no main server is registered.
const api::client* main_server_client();

} // namespace settings::pages
