// Where the API client hands the account's SIP registration data: the SIP client
// of the intercom part registers itself here (this layer may not include it). The
// last data handed are held here too, so that a target set after the sign-in (the
// SIP client is made with the main window) still gets them.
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

// The account's SIP data as the server gave them last.
struct sip_data {
    QString host;
    QString port;
    QString login;
    QString password;
    bool given = false;  // some server has handed data since the start
};

// Replaces the process-wide target (any thread). The target does not get the held
// data through this call: it takes them with held_sip_data.
void set_sip_target(const sip_target& target);
sip_target current_sip_target();

// Holds the data and hands them to the target, if one is set (set_server), then asks
// it to register when register_now is true. Any thread.
void hand_sip_data(const sip_data& data, bool register_now);
// The data held (given false when none came).
sip_data held_sip_data();

} // namespace api
