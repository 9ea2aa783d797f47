#include "settings/account.h"

#include "core/utils/scrambling.h"
#include "settings/password_key.h"

namespace settings {

namespace {

// Every byte, 0 included (QString::fromLatin1(QByteArray) stops at the first 0).
QString latin1_text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

const QString login_field = QStringLiteral("login");
const QString password_field = QStringLiteral("password");
const QString server_field = QStringLiteral("server");

} // namespace

account::account(const QJsonObject& object)
{
    read(object);
}

account::account(QString server_address, QString user, const QString& password, int account_flag)
    : server(std::move(server_address))
    , login(std::move(user))
    , flag(account_flag)
    , password_bytes(scramble(password))
{
}

account::account(QString server_address, QString user, QByteArray password_data, int account_flag)
    : server(std::move(server_address))
    , login(std::move(user))
    , flag(account_flag)
    , password_bytes(std::move(password_data))
{
}

void account::read(const QJsonObject& object)
{
    read_field_or_zero(object, login_field, login);
    QString text;
    read_field(object, password_field, text);
    password_bytes = text.toLatin1();
    read_field_or_zero(object, server_field, server);
}

QJsonObject account::write() const
{
    return {{login_field, login}, {password_field, latin1_text(password_bytes)}, {server_field, server}};
}

QString account::key() const
{
    return QStringLiteral("account");
}

QStringList account::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const account&>(other);
    QStringList entries;
    diff_field(entries, login_field, login, o.login);
    diff_field(entries, password_field, password_bytes, o.password_bytes);
    diff_field(entries, server_field, server, o.server);
    return prefixed(entries, path);
}

QString account::password() const
{
    return unscramble(password_bytes);
}

void account::set_password(const QString& password)
{
    password_bytes = scramble(password);
}

bool account::is_complete() const
{
    return !server.isEmpty() && !login.isEmpty() && !password_bytes.isEmpty();
}

bool account::same_login(const account& a, const account& b)
{
    return a.login == b.login && a.server == b.server;
}

bool account::operator==(const account& other) const
{
    return login == other.login && password_bytes == other.password_bytes && server == other.server;
}

QString account::to_string() const
{
    return login + QLatin1Char('@') + server;
}

QByteArray account::scramble(const QString& password)
{
    return utils::xor_bytes(password.toLatin1(), account_password_key());
}

QString account::unscramble(const QByteArray& data)
{
    return latin1_text(utils::xor_bytes(data, account_password_key()));
}

} // namespace settings
