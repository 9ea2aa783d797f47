// The test server: routes over a fixture directory.
#pragma once

#include <httplib.h>

#include <string>

namespace testserver {

class server
{
public:
    explicit server(std::string data_dir);

    // Binds host:port (port 0 picks a free one); returns the bound port or -1.
    int bind(const std::string& host, int port);
    // Serves until stop() is called from another thread.
    bool listen();
    void stop();

private:
    void add_routes();

    std::string data_dir;
    httplib::Server http;
};

} // namespace testserver
