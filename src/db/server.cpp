#include "db/server.h"

#include "api/client.h"

namespace db {

server::server(const QString& ident)
    : writer(logs::category::server, QString())
    , client(std::make_unique<api::client>(ident))
    , server_ident(ident)
{
}

server::~server() = default;

bool server::connect(const QString& address, const QString& login, const QString& password, QString& error,
                     const progress_cbs::stage_cb& on_stage, const progress_cbs::progress_cb& /*on_progress*/,
                     int timeout_ms)
{
    set_log_name(address);
    auto stage = [&](progress_cbs::stage s) {
        if (on_stage)
            on_stage(s);
    };

    stage(progress_cbs::stage::probe);
    if (!client->setServerAddress(address, timeout_ms)) {
        error = QStringLiteral("Сервер %1 недоступен").arg(address);
        warning(QStringLiteral("connect"), QStringLiteral("Server address \"%1\" is not reachable").arg(address));
        return false;
    }
    stage(progress_cbs::stage::login);
    if (!client->login(login, password, error, timeout_ms)) {
        warning(QStringLiteral("connect"), QStringLiteral("Login failed: %1").arg(error));
        return false;
    }
    info(QStringLiteral("connect"), QStringLiteral("Connected as %1").arg(login));
    return true;
}

api::client* server::api() const
{
    return client.get();
}

QString server::ident() const
{
    return server_ident;
}

QString server::name() const
{
    return server_name;
}

void server::set_name(const QString& name)
{
    server_name = name;
}

QString server::display_name() const
{
    return server_name.isEmpty() ? client->getServerAddress(false) : server_name;
}

} // namespace db
