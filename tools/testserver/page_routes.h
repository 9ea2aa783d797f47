// The site's pages that the client shows in its web cells and browser dialog (the
// map embed, plan pages, the sign-in form): POSTs under "/account/" and to "/login",
// GETs under "/site/" and "/account/", answered with a small page that counts clicks
// (a GET's "move" item makes it move on to that path).
#pragma once

#include <httplib.h>

namespace testserver {

class control;

void add_page_routes(httplib::Server& http, control& ctl);

} // namespace testserver
