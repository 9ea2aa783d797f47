// Folders of the three settings files for one test, and the files' contents.
#pragma once

#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <memory>

namespace logs {
struct record;
}

namespace manager_test {

class folders
{
public:
    // Makes the application and configuration folders and points the legacy
    // settings stores (QSettings, native format, user scope) at a folder of its own.
    folders();

    QString app_dir() const { return root.file(QStringLiteral("app")); }
    QString config_dir() const { return root.file(QStringLiteral("config")); }
    // A second configuration folder, after the writable one.
    QString system_config_dir() const { return root.file(QStringLiteral("system")); }
    QString legacy_dir() const { return root.file(QStringLiteral("legacy")); }

    QString app_file() const;
    QString user_file() const;
    // In the application folder.
    QString debug_file() const;

    settings::manager::locations locations(bool app_dir_writable = true) const;
    std::unique_ptr<settings::manager> make(bool app_dir_writable = true) const;
    // make() and load() without callbacks; fails the test when load answers false.
    std::unique_ptr<settings::manager> loaded() const;

    // Files of the configuration folder whose names start with prefix.
    QStringList config_files(const QString& prefix) const;

private:
    testsupport::temp_dir root;
};

QByteArray read_bytes(const QString& path);
QJsonObject read_object(const QString& path);
bool write_bytes(const QString& path, const QByteArray& bytes);
bool write_object(const QString& path, const QJsonObject& object);

// The element of the accounts array a user settings file keeps for an account.
QJsonObject account_element(const settings::account& account);
// A version 3 user file with these accounts, the first of them current.
QJsonObject user_file_of(const QList<settings::account>& accounts, const QString& identity = QString());

// Core records of the process journal after the id, by function name.
QList<logs::record> core_records(qint64 since, const QString& function);

} // namespace manager_test
