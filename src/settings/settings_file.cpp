#include "settings/settings_file.h"

#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace settings {

namespace {

// Bytes read at a time from a settings file.
constexpr qint64 read_block_size = 64 * 1024;

const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

settings_file_content failed(settings_file_content::state status, const QString& error)
{
    settings_file_content content;
    content.status = status;
    content.error = error;
    return content;
}

const QString not_regular_text = QStringLiteral("not a regular file");

// Opens the file through open_regular_file; false, with failure set, when it was not.
bool open_regular(QFile& file, settings_file_content& failure)
{
    QString error;
    switch (open_regular_file(file, error)) {
    case regular_open::opened:
        return true;
    case regular_open::not_regular:
        failure = failed(settings_file_content::state::not_regular, not_regular_text);
        return false;
    case regular_open::failed:
        break;
    }
    failure = failed(settings_file_content::state::unreadable, error);
    return false;
}

} // namespace

regular_open open_regular_file(QFile& file, QString& error)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so that a named pipe put there since any check does not wait
    // in the open until something writes into it.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return regular_open::failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = not_regular_text;
        return regular_open::not_regular;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return regular_open::failed;
    }
#else
    if (!QFileInfo(file.fileName()).isFile()) {
        error = not_regular_text;
        return regular_open::not_regular;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return regular_open::failed;
    }
#endif
    return regular_open::opened;
}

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
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return failed(settings_file_content::state::not_regular, not_regular_text);
    QFile file(path);
    settings_file_content failure;
    if (!open_regular(file, failure))
        return failure;
    if (file.size() > max_settings_file_size) {
        return failed(settings_file_content::state::unreadable,
                      QStringLiteral("the file is too large (%1 bytes)").arg(file.size()));
    }
    // What the file holds, read in blocks: one read of the whole bound would take a
    // buffer of that size for every file, however small.
    QByteArray bytes;
    while (bytes.size() <= max_settings_file_size) {
        const QByteArray block = file.read(qMin<qint64>(read_block_size, max_settings_file_size + 1 - bytes.size()));
        if (block.isEmpty())
            break;
        bytes += block;
    }
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (!document.isObject()) {
        return failed(settings_file_content::state::not_object,
                      parse_error.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object")
                                                                    : parse_error.errorString());
    }
    settings_file_content content;
    content.status = settings_file_content::state::object;
    content.object = document.object();
    return content;
}

QByteArray settings_file_text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool write_settings_file(const QString& path, const QByteArray& text, QString& error)
{
    if (text.size() > max_settings_file_size) {
        error = QStringLiteral("%1 bytes are more than a settings file may hold (%2 bytes)")
                    .arg(text.size())
                    .arg(max_settings_file_size);
        return false;
    }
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
    // The last flush is checked before the commit, which would take a short final
    // flush for success and put a cut file in place of the old one.
    if (file.write(text) != text.size() || !file.flush()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool write_settings_file(const QString& path, const QJsonObject& object, QString& error)
{
    return write_settings_file(path, settings_file_text(object), error);
}

bool file_stamp::operator==(const file_stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && mode == other.mode
           && size == other.size && modified_ns == other.modified_ns && changed_ns == other.changed_ns;
}

file_stamp stamp_of(const QString& path)
{
    file_stamp stamp;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.mode = static_cast<quint32>(info.st_mode);
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modified_ns = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed_ns = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.mode = info.isFile() ? 1 : 2;
    stamp.size = info.size();
    stamp.modified_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.changed_ns = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

QString move_settings_file_aside(const QString& path)
{
    const QString base = path + QStringLiteral(".bad-") + utils::clock::system()->now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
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
