#include "settings/settings_file.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace settings {

namespace {

// Far above any real settings file; a larger one is not loaded into memory.
constexpr qint64 max_file_size = 64 * 1024 * 1024;

const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

settings_file_format settings_file_format::of(const QJsonObject& object)
{
    settings_file_format result;
    const QJsonValue value = object.value(QStringLiteral("version"));
    if (!value.isDouble())
        return result;
    const double number = value.toDouble();
    constexpr double int_max = std::numeric_limits<int>::max();
    constexpr double int_min = std::numeric_limits<int>::min();
    const bool whole = std::isfinite(number) && std::floor(number) == number;
    if (number > settings_file_version) {
        result.status = state::newer;
        result.number = number >= int_max ? std::numeric_limits<int>::max()
                                           : std::max(static_cast<int>(number), settings_file_version + 1);
    } else if (whole && number >= 0) {
        result.status = state::known;
        result.number = static_cast<int>(number);
    } else if (whole && number >= int_min) {
        // A whole negative number reads as a huge unsigned one: a later format.
        result.status = state::newer;
        result.number = static_cast<int>(number);
    } else {
        result.status = state::unknown;
    }
    return result;
}

settings_file_format settings_file_content::format() const
{
    return status == state::object ? settings_file_format::of(object) : settings_file_format();
}

bool settings_file_content::has_version() const
{
    return status == state::object && object.value(QStringLiteral("version")).isDouble();
}

int settings_file_content::version() const
{
    return format().number;
}

bool settings_file_content::has_known_version() const
{
    return format().status == settings_file_format::state::known;
}

bool settings_file_content::is_newer() const
{
    return format().status == settings_file_format::state::newer;
}

settings_file_content read_settings_file(const QString& path)
{
    settings_file_content content;
    if (!QFileInfo::exists(path))
        return content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        content.status = settings_file_content::state::unreadable;
        content.error = file.errorString();
        return content;
    }
    if (file.size() > max_file_size) {
        content.status = settings_file_content::state::unreadable;
        content.error = QStringLiteral("the file is too large (%1 bytes)").arg(file.size());
        return content;
    }
    const QByteArray bytes = file.read(max_file_size + 1);
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (!document.isObject()) {
        content.status = settings_file_content::state::not_object;
        content.error = parse_error.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                      : parse_error.errorString();
        return content;
    }
    content.status = settings_file_content::state::object;
    content.object = document.object();
    return content;
}

bool write_settings_file(const QString& path, const QJsonObject& object, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // The temporary file takes the permissions before any byte is in it.
    if (!file.setPermissions(owner_only)) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

QString move_settings_file_aside(const QString& path)
{
    const QString base = path + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        if (QFileInfo::exists(target))
            continue;
        // rename(2) keeps the bytes and does not replace a file of the target name.
        return QDir().rename(path, target) ? target : QString();
    }
    return {};
}

QString numbered_file_name(const QString& file, int number)
{
    return QStringLiteral("%1.%2").arg(file).arg(number);
}

bool restrict_to_owner(const QString& path)
{
    return QFile::setPermissions(path, owner_only);
}

} // namespace settings
