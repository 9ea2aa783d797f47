#include "settings/account.h"

#include "core/utils/scrambling.h"
#include "settings/password_key.h"

#include <QtCore/QVector>

namespace settings {

namespace {

// Every byte, 0 included (QString::fromLatin1(QByteArray) stops at the first 0).
QString latin1_text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// The clear bytes of a password: Latin-1 when every character fits (the form every
// build has written), UTF-8 otherwise.
bool fits_latin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

// Decodes strict UTF-8: no overlong form, surrogate, value above U+10FFFF, stray
// continuation byte or cut sequence. False for anything else.
bool decode_strict_utf8(const QByteArray& bytes, QString& text)
{
    QVector<uint> points;
    points.reserve(bytes.size());
    const int size = bytes.size();
    for (int i = 0; i < size;) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        int follow = 0;
        uint point = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead < 0x80) {
            point = lead;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            follow = 1;
            point = lead & 0x1fu;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            follow = 2;
            point = lead & 0x0fu;
            if (lead == 0xe0)
                low = 0xa0; // overlong below
            else if (lead == 0xed)
                high = 0x9f; // surrogates above
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            follow = 3;
            point = lead & 0x07u;
            if (lead == 0xf0)
                low = 0x90; // overlong below
            else if (lead == 0xf4)
                high = 0x8f; // beyond U+10FFFF above
        } else {
            return false;
        }
        if (size - i - 1 < follow)
            return false;
        for (int k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(bytes.at(i + k));
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
            point = (point << 6) | (next & 0x3fu);
        }
        points.append(point);
        i += follow + 1;
    }
    text = QString::fromUcs4(points.constData(), points.size());
    return true;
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
    return a.login == b.login && bare_server(a.server) == bare_server(b.server);
}

QString account::bare_server(const QString& server)
{
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (server.startsWith(scheme, Qt::CaseInsensitive))
            return server.mid(scheme.size());
    }
    return server;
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
    const QByteArray clear = fits_latin1(password) ? password.toLatin1() : password.toUtf8();
    return utils::xor_bytes(clear, account_password_key());
}

QString account::unscramble(const QByteArray& data)
{
    const QByteArray clear = utils::xor_bytes(data, account_password_key());
    QString text;
    if (decode_strict_utf8(clear, text) && !fits_latin1(text))
        return text;
    return latin1_text(clear);
}

bool account::survives_scrambling(const QString& password)
{
    return unscramble(scramble(password)) == password;
}

} // namespace settings
