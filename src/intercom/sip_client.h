// The SIP client facade of the intercoms: it keeps the account's registration
// data. Registration itself (the SIP endpoint, devices, account) is not part of
// the program yet: init only counts its calls.
#pragma once

#include <QtCore/QString>

#include <mutex>

namespace db::sip {

class client
{
public:
    // The process-wide facade, created on the first call; it becomes the API
    // client's SIP target (api::set_sip_target).
    static client* instance();

    // Stores the registration data; nothing else happens until init.
    void set_server(const QString& host, const QString& port, const QString& login, const QString& password);
    // Registers with the stored data.
    void init();

    QString host() const;
    QString port() const;
    QString login() const;
    QString password() const;
    // How often init ran.
    int init_count() const;

private:
    client() = default;

    mutable std::mutex mutex;
    QString server_host;
    QString server_port;
    QString login_name;
    QString secret;
    int inits = 0;
};

} // namespace db::sip
