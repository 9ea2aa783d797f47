// The site's pages that the client shows in its web cells (the map embed, plan
// pages): POSTs under "/account/", answered with a small page that counts clicks.
#pragma once

#include <httplib.h>

namespace testserver {

class control;

void add_page_routes(httplib::Server& http, control& ctl);

} // namespace testserver
