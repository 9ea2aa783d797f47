#include "app/ipc/socket_folder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace utils::ipc {

namespace {

constexpr mode_t private_mode = S_IRWXU;

// The folder when it is private to this process's user; otherwise logs its refusal
// and returns nothing.
QString accepted(const QString& path, bool critical)
{
    const folder_status status = check_private_folder(path, ::geteuid());
    if (status.fault == folder_fault::none)
        return path;
    const QString text = QStringLiteral("IPC folder %1 refused: %2").arg(path, folder_fault_text(status));
    if (critical)
        qCritical().noquote() << text;
    else
        qWarning().noquote() << text;
    return QString();
}

} // namespace

folder_status check_private_folder(const QString& path, uid_t owner)
{
    folder_status result;
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        result.error = errno;
        result.fault = folder_fault::unreadable;
        return result;
    }
    result.owner = status.st_uid;
    result.mode = status.st_mode & 07777;
    if (S_ISLNK(status.st_mode))
        result.fault = folder_fault::symbolic_link;
    else if (!S_ISDIR(status.st_mode))
        result.fault = folder_fault::not_directory;
    else if (status.st_uid != owner)
        result.fault = folder_fault::foreign_owner;
    else if (result.mode != private_mode)
        result.fault = folder_fault::open_mode;
    return result;
}

QString folder_fault_text(const folder_status& status)
{
    switch (status.fault) {
    case folder_fault::none:
        break;
    case folder_fault::unreadable:
        return QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(status.error)));
    case folder_fault::symbolic_link:
        return QStringLiteral("a symbolic link");
    case folder_fault::not_directory:
        return QStringLiteral("not a directory");
    case folder_fault::foreign_owner:
        return QStringLiteral("owned by user %1").arg(status.owner);
    case folder_fault::open_mode:
        return QStringLiteral("mode %1, not 0700").arg(status.mode, 4, 8, QLatin1Char('0'));
    }
    return QString();
}

QString own_temp_folder()
{
    return QDir::tempPath() + QStringLiteral("/vlnr-%1").arg(::geteuid());
}

QString socket_folder()
{
    const QString handed = qEnvironmentVariable(handed_folder_variable);
    if (!handed.isEmpty()) {
        const QString folder = accepted(handed, false);
        if (!folder.isEmpty())
            return folder;
    }
    return user_socket_folder();
}

QString user_socket_folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString folder = accepted(runtime, false);
        if (!folder.isEmpty())
            return folder;
    }

    const QString folder = own_temp_folder();
    const QByteArray name = QFile::encodeName(folder);
    // A folder this call made is ours: only its mode, cut by the umask, needs setting.
    // One that was there already is only checked.
    if (::mkdir(name.constData(), private_mode) == 0) {
        const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fchmod(descriptor, private_mode);
            ::close(descriptor);
        }
    }
    return accepted(folder, true);
}

QString make_private_folder()
{
    QByteArray name = QFile::encodeName(own_temp_folder() + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(name.data()) == nullptr) {
        qCritical().noquote() << QStringLiteral("IPC folder %1 cannot be made: %2")
                                     .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return accepted(QFile::decodeName(name), true);
}

bool is_plain_name(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

QString socket_path(const QString& name)
{
    if (!is_plain_name(name))
        return QString();
    const QString folder = socket_folder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

} // namespace utils::ipc
