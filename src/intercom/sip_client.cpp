#include "intercom/sip_client.h"

#include "api/sip_target.h"

#include <QtWidgets/QWidget>

namespace db::sip {

client* client::instance()
{
    static client* const facade = [] {
        auto* made = new client;
        api::sip_target target;
        target.set_server = [made](const QString& host, const QString& port, const QString& login,
                                   const QString& password) { made->set_server(host, port, login, password); };
        target.init = [made] { made->init(); };
        api::set_sip_target(target);
        return made;
    }();
    return facade;
}

void client::set_server(const QString& host, const QString& port, const QString& login, const QString& password)
{
    std::lock_guard<std::mutex> lock(mutex);
    server_host = host;
    server_port = port;
    login_name = login;
    secret = password;
}

void client::init()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++inits;
}

void client::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++stops;
}

uint client::state() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

void client::set_state(uint state)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (current == state)
            return;
        current = state;
    }
    emit state_changed(state);
}

void client::set_main_window(QWidget* main)
{
    window = main;
}

QWidget* client::main_window() const
{
    return window.data();
}

QString client::host() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return server_host;
}

QString client::port() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return server_port;
}

QString client::login() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return login_name;
}

QString client::password() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return secret;
}

int client::init_count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return inits;
}

int client::stop_count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stops;
}

} // namespace db::sip
