// The test server: the API, the update service, the control interface and the health
// check over a fixture directory, on plain HTTP or on HTTPS, and beside them the raw
// TCP listener that replays byte scripts (under TLS too on HTTPS) and a hanging port.
#pragma once

#include "control.h"
#include "event_streams.h"
#include "raw_listener.h"
#include "sip_relay.h"
#include "store.h"
#include "upload_listener.h"

#include <httplib.h>

#include <QtCore/QString>

#include <memory>
#include <string>

namespace testserver {

// Certificate and private key files (PEM) for HTTPS.
struct tls_files {
    std::string cert;
    std::string key;
};

class server
{
public:
    // With tls, serves HTTPS with that certificate; check is_valid() afterwards.
    explicit server(std::string data_dir, const tls_files* tls = nullptr);

    // False when the TLS certificate or key could not be used.
    bool is_valid() const;
    // Reads the fixtures; false with error naming the file and the fault.
    bool load(std::string& error);

    // The UDP port of the SIP relay (0, the default: a free one); before bind.
    void set_sip_port(int port) { sip_port = port; }
    // Binds host:port (port 0 picks a free one), the raw listener on a free port of
    // host and the SIP relay; returns the bound port or -1.
    int bind(const std::string& host, int port);
    // Serves until stop() is called from another thread. A stop() before the HTTP
    // side serves does not end it: stop once is_listening().
    bool listen();
    bool is_listening() const { return http->is_running(); }
    void stop();

private:
    void add_routes();

    QString files_dir;
    QString plans_dir;
    store data;
    raw_listener raw;
    control ctl;
    event_streams events;
    upload_listener upload;
    sip_relay sip;
    int sip_port = 0;
    std::unique_ptr<httplib::Server> http;
    bool tls_on = false;
    bool raw_tls_ok = true;
};

} // namespace testserver
