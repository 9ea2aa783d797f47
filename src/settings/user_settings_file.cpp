#include "settings/user_settings_file.h"

#include "app/logs/journal.h"
#include "settings/user_settings.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <stdexcept>

namespace settings {

namespace {

// Far above any real settings file; a larger one is not loaded into memory.
constexpr qint64 max_file_size = 64 * 1024 * 1024;

} // namespace

QJsonArray read_accounts_array(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > max_file_size) {
        logs::journal::instance()->add(logs::message_level::warning, logs::category::core, QStringLiteral("Settings"),
                                       QStringLiteral("read_accounts_array"),
                                       QStringLiteral("File %1 is too large (%2 bytes)").arg(path).arg(file.size()),
                                       logs::flag::merge);
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    const QJsonValue accounts = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("accounts"));
    return accounts.isArray() ? accounts.toArray() : QJsonArray();
}

user_settings read_account_settings(const QString& path, const settings::account& account)
{
    const QJsonArray accounts = read_accounts_array(path);
    for (const QJsonValue& value : accounts) {
        user_settings record;
        record.read(value.toObject());
        if (settings::account::same_login(record.account, account))
            return record;
    }
    throw std::invalid_argument("Requested account not found");
}

QList<settings::account> read_stored_accounts(const QString& path)
{
    QList<settings::account> result;
    const QJsonArray accounts = read_accounts_array(path);
    for (const QJsonValue& value : accounts) {
        user_settings record;
        record.read(value.toObject());
        if (record.account.login.isEmpty())
            continue;
        const bool listed = std::any_of(result.cbegin(), result.cend(), [&](const settings::account& a) {
            return settings::account::same_login(a, record.account);
        });
        if (!listed)
            result.append(record.account);
    }
    return result;
}

} // namespace settings
