// Reading and writing whole settings files: bounded reads, atomic owner-only writes,
// and unusable files kept aside instead of overwritten.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

class QFile;

namespace settings {

// The format version this program reads and writes in the application and user files.
constexpr int settings_file_version = 3;

// What the "version" of a settings file's object says about its format.
struct settings_file_format {
    enum class state {
        none,    // no "version", or one that is not a number
        known,   // a whole number from 0 to settings_file_version
        newer,   // above settings_file_version (whole or not), or a whole negative number
        unknown, // any other number (fractional, or far below zero): a broken file
    };

    state status = state::none;
    // The version as a whole number: itself when known; for a newer one its whole
    // part, at least settings_file_version + 1 (negative ones as they are), at most
    // INT_MAX. 0 otherwise.
    int number = 0;

    static settings_file_format of(const QJsonObject& object);
};

// What a settings file holds at the moment.
struct settings_file_content {
    enum class state {
        missing,     // no file of that name
        not_regular, // something else than a regular file (a folder, a named pipe, a device)
        unreadable,  // a regular file that cannot be opened or is too large
        not_object,  // its text is not a JSON object
        object,      // object holds the file's object
    };

    state status = state::missing;
    QJsonObject object;
    // Why the file is not regular, unreadable or not an object.
    QString error;

    // An object with a numeric "version".
    bool has_version() const;
    // The whole number of the version (settings_file_format::number).
    int version() const;
    // A version this program reads and writes: a whole number from 0 to
    // settings_file_version.
    bool has_known_version() const;
    // A version of a later format (settings_file_format::state::newer).
    bool is_newer() const;
    settings_file_format format() const;
};

// How open_regular_file ended.
enum class regular_open {
    opened,
    not_regular, // a folder, a named pipe, a device: not opened
    failed,      // missing or not readable
};

// Opens the file named by file.fileName() for reading when it is a regular file,
// without waiting: a named pipe at the name is refused, never opened for good.
// error is set when the file was not opened.
regular_open open_regular_file(QFile& file, QString& error);

// The largest settings file that is read, and so the largest that is written.
constexpr qint64 max_settings_file_size = 64 * 1024 * 1024;

// Reads a regular file of at most max_settings_file_size bytes. Anything else at the
// path (a named pipe, a folder) is not opened: reading it could wait forever.
settings_file_content read_settings_file(const QString& path);

// The text a settings file holds for the object: indented UTF-8 JSON.
QByteArray settings_file_text(const QJsonObject& object);

// Writes the text through a QSaveFile, readable and writable by the owner only: the
// file holds its old contents or the new ones, never a part. A text longer than
// max_settings_file_size is refused (it could not be read back) and the file is not
// touched. On failure returns false and sets error.
bool write_settings_file(const QString& path, const QByteArray& text, QString& error);
// Writes settings_file_text(object) in the same way.
bool write_settings_file(const QString& path, const QJsonObject& object, QString& error);

// What tells one state of a file from the next without reading it: its type, size,
// identity on the disk and change times. A write through write_settings_file always
// changes it (the file that takes the place is a new one), and so does a write by
// another program.
struct file_stamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    quint32 mode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool operator==(const file_stamp& other) const;
    bool operator!=(const file_stamp& other) const { return !(*this == other); }
};

// The stamp of what stands at the path now (a link is followed).
file_stamp stamp_of(const QString& path);

// Renames an unusable file to "<path>.bad-<yyyyMMdd-hhmmss>" (with "-2", "-3", …
// appended while that name is taken). Returns the new path; empty when it failed.
QString move_settings_file_aside(const QString& path);

// The name of a numbered copy of a settings file: "%1.%2" with the path and the number
// ("velunar.user.json.2").
QString numbered_file_name(const QString& file, int number);

// Owner-only permissions for a file written by other means (a backup copy).
bool restrict_to_owner(const QString& path);

} // namespace settings
