#include "server.h"

#include <utility>

namespace testserver {

server::server(std::string dir)
    : data_dir(std::move(dir))
{
    // Clients keep connections open; a short keep-alive lets stop() finish quickly.
    http.set_keep_alive_timeout(1);
    add_routes();
}

void server::add_routes()
{
    http.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"status\":\"ok\"}", "application/json");
    });
}

int server::bind(const std::string& host, int port)
{
    if (port == 0)
        return http.bind_to_any_port(host);
    return http.bind_to_port(host, port) ? port : -1;
}

bool server::listen()
{
    return http.listen_after_bind();
}

void server::stop()
{
    http.stop();
}

} // namespace testserver
