#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

namespace manager_test {

folders::folders()
{
    QDir().mkpath(app_dir());
    QDir().mkpath(system_config_dir());
    QDir().mkpath(legacy_dir());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, legacy_dir());
    QStandardPaths::setTestModeEnabled(true);
}

QString folders::app_file() const
{
    return QDir(app_dir()).filePath(QStringLiteral("velunar.app.json"));
}

QString folders::user_file() const
{
    return QDir(config_dir()).filePath(QStringLiteral("velunar.user.json"));
}

QString folders::debug_file() const
{
    return QDir(app_dir()).filePath(QStringLiteral("velunar.debug.json"));
}

settings::manager::locations folders::locations(bool app_dir_writable) const
{
    settings::manager::locations where;
    where.app_dir = app_dir();
    where.app_dir_writable = app_dir_writable;
    where.config_dir = config_dir();
    where.config_dirs = QStringList{config_dir(), system_config_dir()};
    return where;
}

std::unique_ptr<settings::manager> folders::make(bool app_dir_writable) const
{
    return std::make_unique<settings::manager>(locations(app_dir_writable));
}

std::unique_ptr<settings::manager> folders::loaded() const
{
    auto m = make();
    if (!m->load(settings::load_callbacks()))
        QTest::qFail("load answered false", __FILE__, __LINE__);
    return m;
}

QStringList folders::config_files(const QString& prefix) const
{
    return QDir(config_dir()).entryList(QStringList{prefix + QLatin1Char('*')}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                        QDir::Name);
}

QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject read_object(const QString& path)
{
    return QJsonDocument::fromJson(read_bytes(path)).object();
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool write_object(const QString& path, const QJsonObject& object)
{
    return write_bytes(path, QJsonDocument(object).toJson());
}

QJsonObject account_element(const settings::account& account)
{
    settings::user_settings element;
    element.account = account;
    return element.write();
}

QJsonObject user_file_of(const QList<settings::account>& accounts, const QString& identity)
{
    QJsonArray elements;
    for (const settings::account& a : accounts)
        elements.append(account_element(a));
    return {{QStringLiteral("accounts"), elements},
            {QStringLiteral("current"), accounts.isEmpty() ? settings::account().write() : accounts.first().write()},
            {QStringLiteral("identity"), identity},
            {QStringLiteral("version"), 3}};
}

QList<logs::record> core_records(qint64 since, const QString& function)
{
    QList<logs::record> result;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core)) {
        if (r.function == function)
            result << r;
    }
    return result;
}

} // namespace manager_test
