// The service's HTTP API ("/api/..."), answered from the fixture store.
#pragma once

#include <httplib.h>

namespace testserver {

class control;
class store;

// Registers POST "/api/<method>" (method names in any letter case). Every request is
// logged first; a control rule may then delay it, answer it instead, drop its
// connection or change how its answer is sent. tls: the server speaks HTTPS (its
// own address, handed out as an event source, starts with "https://").
void add_api_routes(httplib::Server& http, store& data, control& ctl, bool tls);

} // namespace testserver
