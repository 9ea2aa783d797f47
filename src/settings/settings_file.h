// Reading and writing whole settings files: bounded reads, atomic owner-only writes,
// and unusable files kept aside instead of overwritten.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace settings {

// The format version this program reads and writes in the application and user files.
constexpr int settings_file_version = 3;

// What a settings file holds at the moment.
struct settings_file_content {
    enum class state {
        missing,    // no file of that name
        unreadable, // it exists but cannot be opened or is too large
        not_object, // its text is not a JSON object
        object,     // object holds the file's object
    };

    state status = state::missing;
    QJsonObject object;
    // Why the file is unreadable or not an object.
    QString error;

    // An object with a numeric "version".
    bool has_version() const;
    // The object's "version" as an integer (0 when it is not a number).
    int version() const;
    // A version this program does not know: above settings_file_version, or negative.
    bool is_newer() const;
};

settings_file_content read_settings_file(const QString& path);

// Writes the object as indented UTF-8 JSON through a QSaveFile, readable and writable
// by the owner only: the file holds its old contents or the new ones, never a part.
// On failure returns false and sets error.
bool write_settings_file(const QString& path, const QJsonObject& object, QString& error);

// Renames an unusable file to "<path>.bad-<yyyyMMdd-hhmmss>" (with "-2", "-3", …
// appended while that name is taken). Returns the new path; empty when it failed.
QString move_settings_file_aside(const QString& path);

// The name of a numbered copy of a settings file: "%1.%2" with the path and the number
// ("velunar.user.json.2").
QString numbered_file_name(const QString& file, int number);

// Owner-only permissions for a file written by other means (a backup copy).
bool restrict_to_owner(const QString& path);

} // namespace settings
