// Older configurations: the one-time import of the legacy settings, the backup copy of
// an older user settings file and its upgrade to the current format.
#include "settings/manager.h"
#include "settings/user_settings.h"

#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "settings/legacy_import.h"
#include "settings/settings_file.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QSettings>

namespace settings {

namespace {

const QString upgrade_accounts_key = QStringLiteral("accounts");
const QString upgrade_account_key = QStringLiteral("account");
const QString users_key = QStringLiteral("users");
const QString upgrade_version_key = QStringLiteral("version");
const QString login_key = QStringLiteral("login");
const QString server_key = QStringLiteral("server");

// Accounts of a version 2 file, each once by login and server in any letter case.
class account_list
{
public:
    void add(const QJsonObject& object)
    {
        if (!contains(object)) {
            keys.insert(key_of(object));
            objects.append(object);
        }
    }
    bool contains(const QJsonObject& object) const { return keys.contains(key_of(object)); }

    QList<QJsonObject> objects;

private:
    static QPair<QString, QString> key_of(const QJsonObject& object)
    {
        return {object.value(login_key).toString().toCaseFolded(), object.value(server_key).toString().toCaseFolded()};
    }

    QSet<QPair<QString, QString>> keys;
};

bool has_account_fields(const QJsonObject& object)
{
    return utils::json::has_fields(object, {login_key, QStringLiteral("password"), server_key});
}

} // namespace

bool manager::needs_legacy_import() const
{
    // An installed program's folder never receives the application file.
    const bool app_file_done = !app_dir_writable || QFileInfo::exists(app_file);
    if (app_file_done && QFileInfo::exists(user_file))
        return false;
    return !open_legacy_settings_store()->allKeys().isEmpty() || !open_legacy_views_store()->allKeys().isEmpty();
}

bool manager::init_v1_upgrade_step(const load_callbacks& callbacks)
{
    const QString function = QStringLiteral("init_v1_upgrade_step");
    if (!callbacks.confirm_upgrade) {
        warning(function, QStringLiteral("No callback for v1 upgrade"));
        return false;
    }
    const auto [import, clear] = callbacks.confirm_upgrade(0, settings_file_version);
    if (import) {
        const legacy_import imported = import_legacy_settings();
        *user = imported.user;
        account = imported.account;
        info(function, QStringLiteral("Imported the legacy settings of %1").arg(account.to_string()));
        // An application file that is there already (the installer's) stays as it is
        // and is read by the loading; the legacy application settings are not mixed in.
        if (QFileInfo::exists(app_file) || QFileInfo(app_file).isSymLink()) {
            info(function, QStringLiteral("%1 exists: it is kept, the legacy application settings are not taken")
                               .arg(app_file));
        } else {
            app = imported.app;
            apply_app_settings();
            write_app_file();
        }
        write_user_file();
    }
    if (clear) {
        for (const auto& store : {open_legacy_settings_store(), open_legacy_views_store()}) {
            store->clear();
            store->sync();
        }
        info(function, QStringLiteral("Cleared the legacy settings"));
    }
    return true;
}

bool manager::backup_user_file()
{
    const settings_file_content content = read_settings_file(user_file);
    if (!content.has_known_version() || content.version() == 0)
        return false;
    const QString backup = numbered_file_name(user_file, content.version());
    // An existing backup is never replaced.
    if (QFileInfo::exists(backup))
        return false;
    if (!QFile::copy(user_file, backup)) {
        warning(QStringLiteral("backup_user_file"), QStringLiteral("Cannot copy %1 to %2").arg(user_file, backup));
        return false;
    }
    restrict_to_owner(backup);
    return true;
}

void manager::keep_damaged_original()
{
    const QList<int> damaged = user->displays.damaged_positions;
    user->displays.damaged_positions.clear();
    if (damaged.isEmpty() || damaged_original_kept)
        return;
    const QString function = QStringLiteral("keep_damaged_original");
    const QString base =
        user_file + QStringLiteral(".damaged-") + utils::clock::system()->now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy) && n < 1000; ++n)
        copy = base + QStringLiteral("-%1").arg(n);
    if (QFileInfo::exists(copy) || !QFile::copy(user_file, copy)) {
        warning(function, QStringLiteral("Cannot keep the original of %1 as %2").arg(user_file, copy));
        return;
    }
    restrict_to_owner(copy);
    damaged_original_kept = true;
    warning(function, QStringLiteral("The display profiles of %1 were damaged: the file's original bytes are kept as %2")
                          .arg(user_file, copy));
}

bool manager::upgrade_user_config()
{
    const settings_file_content present = read_settings_file(user_file);
    QJsonObject object = present.object;
    // A newer file, or one of a version this program does not know, is never written.
    if (object.isEmpty() || !present.has_known_version())
        return false;
    int version = present.version();
    if (version == settings_file_version)
        return true;
    while (version < settings_file_version) {
        if (!upgrade_user_config_data_from(static_cast<unsigned>(version), object))
            return false;
        ++version;
        object.insert(upgrade_version_key, version);
    }
    return replace_settings_file(QStringLiteral("upgrade_user_config"), user_file, present, object, true);
}

bool manager::upgrade_user_config_data_from(unsigned version, QJsonObject& object)
{
    const auto fail = [this](const QString& text) {
        warning(QStringLiteral("upgrade_user_config_data_from"), text);
        return false;
    };
    if (version == 1)
        return true;
    if (version != 2)
        return fail(QStringLiteral("Unsupported version: %1").arg(version));

    // Version 2 kept the further users of a server inside its account's element;
    // version 3 has one element per account.
    const QJsonValue elements = object.value(upgrade_accounts_key);
    if (!elements.isArray())
        return fail(QStringLiteral("Missing accounts array"));
    account_list accounts;
    account_list users;
    for (const QJsonValue& element : elements.toArray()) {
        if (!element.isObject())
            return fail(QStringLiteral("Account array element is not an object"));
        const QJsonValue owner = element.toObject().value(upgrade_account_key);
        if (!owner.isObject())
            return fail(QStringLiteral("Account record does not have \"account\" field or not an object"));
        if (!has_account_fields(owner.toObject()))
            return fail(QStringLiteral("Account record's \"account\" field missing required parameters "
                                       "(\"login\", \"password\" or \"server\""));
        accounts.add(owner.toObject());
        const QJsonValue further = element.toObject().value(users_key);
        if (!further.isArray())
            return fail(QStringLiteral("Account record does not have \"users\" field or not an array"));
        for (const QJsonValue& user_value : further.toArray()) {
            if (!user_value.isObject())
                return fail(QStringLiteral("Account record users array element is not an object"));
            if (!has_account_fields(user_value.toObject()))
                return fail(QStringLiteral("Account record's \"user\" field missing required parameters "
                                           "(\"login\", \"password\" or \"server\""));
            users.add(user_value.toObject());
        }
    }

    QJsonArray upgraded = elements.toArray();
    for (const QJsonObject& user_object : users.objects) {
        if (accounts.contains(user_object))
            continue;
        settings::user_settings added;
        added.account.read(user_object);
        upgraded.append(added.write());
    }
    for (int i = 0; i < upgraded.size(); ++i) {
        QJsonObject element = upgraded.at(i).toObject();
        element.remove(users_key);
        upgraded[i] = element;
    }
    object.insert(upgrade_accounts_key, upgraded);
    return true;
}

} // namespace settings
