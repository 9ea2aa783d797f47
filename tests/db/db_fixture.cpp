#include "db_fixture.h"

#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

namespace dbtest {

const QString op_password = QStringLiteral("op-pass");
const QString dev_password = QStringLiteral("dev-pass");
const QString newbie_password = QStringLiteral("first-pass");
const QString fixed_password = QStringLiteral("fixed-pass");
const QString fixed_refusal = QStringLiteral("Смена пароля запрещена администратором");

namespace {

QJsonObject user(const QString& login, const QString& password, int id, bool device_mode)
{
    return QJsonObject{{QStringLiteral("Login"), login},
                       {QStringLiteral("Password"), password},
                       {QStringLiteral("UserID"), id},
                       {QStringLiteral("Settings"),
                        QJsonObject{{QStringLiteral("GetCamerasDevices"), device_mode ? 1 : 0},
                                    {QStringLiteral("MaxArchiveSpeed"), 16}}}};
}

} // namespace

QJsonArray numbered_cameras(int n)
{
    QJsonArray cameras;
    for (int id = 1; id <= n; ++id)
        cameras.append(QJsonObject{{QStringLiteral("CameraID"), id}, {QStringLiteral("Name"), QStringLiteral("Камера %1").arg(id)}});
    return cameras;
}

QJsonArray unavailable_entries(const QList<int>& ids)
{
    QJsonArray entries;
    for (int id : ids)
        entries.append(QJsonObject{{QStringLiteral("CameraID"), id}, {QStringLiteral("Status"), 0}});
    return entries;
}

bool server_over_fixture::start(const fixture& files)
{
    QJsonObject newbie = user(QStringLiteral("newbie"), newbie_password, 12, false);
    newbie.insert(QStringLiteral("ChangePasswordAtNextLogin"), true);
    QJsonObject fixed = user(QStringLiteral("fixed"), fixed_password, 13, false);
    fixed.insert(QStringLiteral("ChangePasswordNotAllowedMessage"), QString(QStringLiteral("  ") + fixed_refusal + QStringLiteral(" \n")));
    const QJsonArray users{user(QStringLiteral("op"), op_password, 7, false), user(QStringLiteral("dev"), dev_password, 8, true),
                           newbie, fixed};

    const auto write = [this](const char* name, const QJsonDocument& doc) {
        return dir.write(QString::fromLatin1(name), doc.toJson());
    };
    bool written = write("users.json", QJsonDocument(users)) && write("cameras.json", QJsonDocument(files.cameras))
                   && write("devices.json", QJsonDocument(files.devices))
                   && write("unavailable_cameras.json", QJsonDocument(files.unavailable))
                   && write("analytics_modules.json", QJsonDocument(files.analytics_modules))
                   && write("time.json", QJsonDocument(files.time));
    if (!written) {
        error = QStringLiteral("the fixture folder was not written");
        return false;
    }
    return running.start(dir.path());
}

QStringList server_over_fixture::paths()
{
    QStringList result;
    for (const testsupport::logged_request& r : running.requests())
        result << r.path;
    return result;
}

int server_over_fixture::count(const QString& path)
{
    int n = 0;
    for (const QString& p : paths())
        n += p.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

QString silent_address()
{
    const quint16 port = testsupport::closed_port();
    if (port == 0)
        return QString();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

settings_place::settings_place(const settings::account& current)
{
    settings::manager::locations where;
    where.app_dir = dir.file(QStringLiteral("app"));
    where.config_dir = dir.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    QDir().mkpath(where.app_dir);
    manager = std::make_unique<settings::manager>(where);
    loaded = manager->load(settings::load_callbacks());
    manager->add_account(current);
    manager->set_current_account(current);
}

settings_place::~settings_place() = default;

void settings_place::set_saved(const QString& name, const QList<settings::server>& servers)
{
    settings::user_settings user = manager->user_settings();
    user.name = name;
    user.servers = servers;
    manager->set_user_settings(manager->current_account(), user);
}

QList<settings::server> settings_place::saved() const
{
    return manager->user_settings().servers;
}

QByteArray settings_place::file_bytes() const
{
    QFile file(manager->user_file_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

settings::account op_account(const QString& address, const QString& password)
{
    return settings::account(address, QStringLiteral("op"), password);
}

bool add_op(db::servers& registry, const QString& name, const QString& address, QString* ident)
{
    QString error;
    const bool added = registry.add(name, address, QStringLiteral("op"), op_password, error, {}, {}, 5000);
    if (!added)
        qWarning("add failed: %s", qPrintable(error));
    if (added && ident)
        *ident = registry.list().last()->ident();
    return added;
}

} // namespace dbtest
