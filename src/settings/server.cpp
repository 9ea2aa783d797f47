#include "settings/server.h"

namespace settings {

server::server(QString server_guid, settings::account server_account, QString display_name)
    : guid(std::move(server_guid))
    , account(std::move(server_account))
    , name(std::move(display_name))
{
}

void server::read(const QJsonObject& object)
{
    read_field_or_zero(object, QStringLiteral("guid"), guid);
    account.read_section(object);
    read_field_or_zero(object, QStringLiteral("name"), name);
}

QJsonObject server::write() const
{
    return {{QStringLiteral("account"), account.write()},
            {QStringLiteral("guid"), guid},
            {QStringLiteral("name"), name}};
}

QString server::key() const
{
    return QStringLiteral("server");
}

QStringList server::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const server&>(other);
    QStringList entries;
    diff_field(entries, QStringLiteral("ident"), guid, o.guid);
    entries << account.diff(o.account, QString());
    return prefixed(entries, path);
}

} // namespace settings
