#include "settings/user_settings_file.h"

#include "core/logs/journal.h"
#include "common/view.h"
#include "settings/settings_file.h"
#include "settings/user_settings.h"

#include <algorithm>
#include <stdexcept>

namespace settings {

namespace {

// One element of the accounts array; its views hold no more cells than a record may.
user_settings read_record(const QJsonValue& element)
{
    const common::view_read_budget budget(common::view::max_record_cells);
    user_settings record;
    record.read(element.toObject());
    return record;
}

} // namespace

QJsonArray read_accounts_array(const QString& path)
{
    const settings_file_content content = read_settings_file(path);
    if (content.status == settings_file_content::state::unreadable) {
        logs::journal::instance()->add(logs::message_level::warning, logs::category::core, QStringLiteral("Settings"),
                                       QStringLiteral("read_accounts_array"),
                                       QStringLiteral("Cannot read %1: %2").arg(path, content.error),
                                       logs::flag::merge);
    }
    const QJsonValue accounts = content.object.value(QStringLiteral("accounts"));
    return accounts.isArray() ? accounts.toArray() : QJsonArray();
}

user_settings read_account_settings(const QString& path, const settings::account& account)
{
    const QJsonArray accounts = read_accounts_array(path);
    for (const QJsonValue& value : accounts) {
        user_settings record = read_record(value);
        if (settings::account::same_login(record.account, account))
            return record;
    }
    throw std::invalid_argument("Requested account not found");
}

bool element_of(const QJsonValue& element, const settings::account& owner)
{
    if (!element.isObject())
        return false;
    const QJsonObject stored = element.toObject().value(QStringLiteral("account")).toObject();
    return settings::account::bare_server(stored.value(QStringLiteral("server")).toString())
               == settings::account::bare_server(owner.server)
           && stored.value(QStringLiteral("login")).toString() == owner.login;
}

quint64 stored_view_cells(const QJsonValue& element)
{
    return read_record(element).view_cells();
}

QList<settings::account> read_stored_accounts(const QString& path)
{
    QList<settings::account> result;
    const QJsonArray accounts = read_accounts_array(path);
    for (const QJsonValue& value : accounts) {
        const user_settings record = read_record(value);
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
