#include "profile_settings.h"

#include "core/logs/journal.h"
#include "settings/account.h"
#include "settings/load_callbacks.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

const QString login = QStringLiteral("wall");
const QString server = QStringLiteral("http://127.0.0.1:9");

} // namespace

bool profile_settings::start()
{
    const QJsonObject account{{"login", login}, {"password", ""}, {"server", server}};
    const QJsonObject user{{"version", 3},
                           {"identity", ""},
                           {"current", account},
                           {"accounts", QJsonArray{QJsonObject{{"account", account}}}}};
    settings::manager::locations where;
    where.app_dir = dir.file(QStringLiteral("app"));
    where.config_dir = dir.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    QDir().mkpath(where.app_dir);
    QDir().mkpath(where.config_dir);
    QFile file(QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(user).toJson()) < 0)
        return false;
    file.close();
    manager = std::make_unique<settings::manager>(where);
    if (!manager->load(settings::load_callbacks()))
        return false;
    manager->set_current_account(settings::account(server, login, QString()));
    return true;
}

bool profile_settings::set_profiles(const QList<settings::structures::profile>& profiles)
{
    settings::user_settings next = manager->user_settings().deep_copy();
    next.displays.profiles = profiles;
    return manager->set_user_settings(manager->current_account(), next);
}

QList<settings::structures::profile> profile_settings::profiles() const
{
    return manager->user_settings().displays.profiles;
}

settings::structures::profile make_profile(qint64 id, const QString& name, bool is_default, int restore_sec)
{
    settings::structures::profile p;
    p.id = id;
    p.name = name;
    p.is_default = is_default;
    p.restore_timeout_sec = restore_sec;
    return p;
}

settings::structures::schedule_rule make_rule(int type, const QString& start, const QString& end)
{
    settings::structures::schedule_rule rule;
    rule.type = type;
    rule.start_time = QTime::fromString(start, QStringLiteral("HH:mm"));
    rule.end_time = QTime::fromString(end, QStringLiteral("HH:mm"));
    return rule;
}

QStringList display_lines_since(qint64 mark)
{
    QStringList lines;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::displays))
        lines << r.lines;
    return lines;
}
