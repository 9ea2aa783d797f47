// The outside intercom service's REST API: the device lookup and the announcement
// upload, both behind the bearer token of "intercom_service.json".
#pragma once

#include <httplib.h>

namespace testserver {

class control;
class store;

// GET "/api/v1/account/devices/intercoms?search=S&page=N" and POST
// "/api/v1/account/devices/intercoms/<id>/emergency" (multipart form data, its parts
// logged in order). Every request is logged first; rules for the path answer in its
// place.
void add_intercom_service_routes(httplib::Server& http, store& data, control& ctl);

} // namespace testserver
