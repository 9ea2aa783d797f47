// The site's pages that the client shows in its web cells and browser dialog (the
// map embed, plan pages, the sign-in form): POSTs under "/account/" and to "/login",
// answered with a small page that counts clicks.
#pragma once

#include <httplib.h>

namespace testserver {

class control;

void add_page_routes(httplib::Server& http, control& ctl);

} // namespace testserver
