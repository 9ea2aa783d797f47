// Where the API client hands the account's SIP registration data: the SIP client
// of the intercom part registers itself here (this layer may not include it).
#pragma once

#include <QtCore/QString>

#include <functional>

namespace api {

struct sip_target {
    // host, port in decimal, login, password
    std::function<void(const QString&, const QString&, const QString&, const QString&)> set_server;
    // Registers with the data set last.
    std::function<void()> init;
};

// Replaces the process-wide target (any thread).
void set_sip_target(const sip_target& target);
sip_target current_sip_target();

} // namespace api
