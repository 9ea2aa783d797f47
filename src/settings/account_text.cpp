#include "settings/account_text.h"

#include "settings/account.h"

#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>

namespace utils {

namespace {

const QString export_prefix = QStringLiteral("b64+acc://");

bool is_base64_char(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
        || u == '=';
}

// The server of an export line is a URL's host and port: the host name is read in
// lower case, as URL parsing gives it; a port (nothing but digits after the last
// ":") stays as written.
QString export_server(const QString& text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    int digits = colon + 1;
    while (colon >= 0 && digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    const bool port = colon >= 0 && digits == text.size() && digits > colon + 1;
    return port ? text.left(colon).toLower() + text.mid(colon) : text.toLower();
}

// "login:BASE64@server" after the prefix. The base64 text holds neither ":" nor "@",
// so it is the run of base64 characters between a ":" and an "@"; the last "@" that
// closes such a run wins, so logins may hold "@" (and ":").
settings::account read_export_line(const QString& line)
{
    const QString rest = line.mid(export_prefix.size());
    for (int at = rest.lastIndexOf(QLatin1Char('@')); at > 0; at = rest.lastIndexOf(QLatin1Char('@'), at - 1)) {
        int start = at;
        while (start > 0 && is_base64_char(rest.at(start - 1)))
            --start;
        if (start == at || start < 2 || rest.at(start - 1) != QLatin1Char(':'))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(rest.mid(start, at - start).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            continue;
        return settings::account(export_server(rest.mid(at + 1)), rest.left(start - 1), decoded.decoded, 0);
    }
    return {};
}

settings::account read_plain_line(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^(?<user>[^:@]+):(?<password>[^:@]+)@(?<host>.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return {};
    return settings::account(match.captured(QStringLiteral("host")), match.captured(QStringLiteral("user")),
                             match.captured(QStringLiteral("password")), 1);
}

} // namespace

QList<settings::account> parse_accounts(const QStringList& lines, std::function<bool(const QString&)> on_invalid,
                                        std::function<bool(const settings::account&)> on_duplicate,
                                        std::function<void(const QString&)> on_comment,
                                        std::function<void(const settings::account&)> on_added)
{
    QList<settings::account> result;
    // Login and server of every account in the result.
    QSet<QPair<QString, QString>> collected;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            if (on_comment)
                on_comment(line);
            continue;
        }

        settings::account account;
        if (line.startsWith(export_prefix))
            account = read_export_line(line);
        else if (line.contains(QLatin1Char('@')) && line.contains(QLatin1Char(':')))
            account = read_plain_line(line);

        if (!account.is_complete()) {
            if (on_invalid && !on_invalid(line))
                break;
            continue;
        }
        // A server names one server whatever its letter case.
        const QPair<QString, QString> identity(account.login, account.server.toCaseFolded());
        if (collected.contains(identity)) {
            if (on_duplicate && !on_duplicate(account))
                break;
            continue;
        }
        collected.insert(identity);
        result << account;
        if (on_added)
            on_added(account);
    }
    return result;
}

QString export_accounts(const QList<settings::account>& accounts)
{
    // QString's order: case-sensitive, by UTF-16 code units ("Srv" before "alpha").
    QMap<QString, QList<const settings::account*>> by_server;
    for (const settings::account& a : accounts)
        by_server[a.server] << &a;

    QStringList lines;
    for (auto it = by_server.begin(); it != by_server.end(); ++it) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("# Сервер %1:").arg(it.key());
        QList<const settings::account*>& group = it.value();
        std::stable_sort(group.begin(), group.end(),
                         [](const settings::account* a, const settings::account* b) { return a->login < b->login; });
        // One substitution of all three: a login holding "%2" keeps it.
        for (const settings::account* a : group) {
            lines << QStringLiteral("b64+acc://%1:%2@%3")
                         .arg(a->login, QString::fromLatin1(a->password_data().toBase64()), a->server);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace utils
