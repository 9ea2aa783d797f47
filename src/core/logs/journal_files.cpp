// The journal's log files: the day's file opened owner-only, records appended to
// it, and the rotation that packs and removes the files of earlier days.
#include "core/logs/journal_files.h"

#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/logs/record.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logs {

namespace {

const QString log_date_format = QStringLiteral("ddMMyyyy");

// "velunar_ddMMyyyy.log" or ".log.gz"; the date is captured.
const QRegularExpression& log_file_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^velunar_(\\d{8})\\.log(\\.gz)?$"));
    return pattern;
}

QString log_file_name(const QDate& date)
{
    return QStringLiteral("velunar_%1.log").arg(date.toString(log_date_format));
}

} // namespace

QStringList log_files_in(const QString& path)
{
    const QDir folder(path);
    QStringList names;
    if (folder.path().isEmpty() || !folder.exists())
        return names;
    // Only our own names with a real date: a copy named "backup_velunar_..." or a
    // name with an impossible date is somebody else's and stays untouched.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Unsorted)) {
        const QRegularExpressionMatch match = log_file_pattern().match(name);
        if (match.hasMatch() && QDate::fromString(match.captured(1), log_date_format).isValid())
            names << name;
    }
    return names;
}

QString journal::log_directory(const QString& path, bool create)
{
    const QString folder =
        path.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : path;
    if (create && !folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

bool journal::open_log_file()
{
    const QString folder = log_directory(force_path.isEmpty() ? directory : force_path, true);
    const QDate date = today();
    const QString path = QDir(folder).filePath(log_file_name(date));
    file.close();
    // Binary append: lines end in a line feed alone. The file holds account names
    // and server addresses: created owner-only, and a file of an earlier run is
    // restricted too. Only a regular file of this user is taken: a link planted at
    // the name is not followed, and a pipe or device does not block the open.
    if (!folder.isEmpty()) {
        // Past a file-size limit a write fails with EFBIG, told like a full disk,
        // instead of the signal ending the program.
        static const bool size_signal_ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
        Q_UNUSED(size_signal_ignored)
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
            ::close(fd);
        } else if (fd >= 0) {
            ::fchmod(fd, 0600);
            file.setFileName(path);
            if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
                file_date = date;
                file_path = path;
                return true;
            }
            ::close(fd);
        }
    }
    file_output = false;
    if (output)
        output(QStringLiteral("Unable to open log file \"%1\", file output now disabled\n").arg(path));
    if (file_failure)
        file_failure(path);
    return false;
}

bool journal::log_folder_writable(const QString& path)
{
    const QString folder = log_directory(path, false);
    if (folder.isEmpty())
        return false;
    QFileInfo nearest(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!nearest.exists()) {
        const QString parent = nearest.absolutePath();
        if (parent == nearest.absoluteFilePath())
            return false;
        nearest.setFile(parent);
    }
    if (!nearest.isDir())
        return false;
    QTemporaryFile probe(QDir(nearest.absoluteFilePath()).filePath(QStringLiteral(".velunar-log-probe-XXXXXX")));
    return probe.open();
}

void journal::write_to_file(const logs::record& r, bool updated)
{
    std::lock_guard<std::mutex> files(settings_mutex);
    if (!file.isOpen() && !open_log_file())
        return;
    if (today() != file_date) {
        file.close();
        rotate();
        if (!open_log_file())
            return;
    }
    const QString text =
        updated ? record_to_log_text(r, false) + QStringLiteral(" *updated*\n") : record_to_log_text(r, true);
    QString reason;
    if (file_write_failing) {
        // Where records are missing, the file says so before the first one that
        // gets in again.
        logs::record mark;
        mark.level = message_level::warning;
        mark.category = logs::category::journal;
        mark.source = QStringLiteral("journal");
        mark.lines = QStringList{
            QStringLiteral("%1 records could not be written to this file before this one").arg(file_records_lost)};
        stamp(mark);
        if (!append_whole(record_to_log_text(mark, true).toUtf8(), reason)) {
            ++file_records_lost;
            return;
        }
    }
    if (!append_whole(text.toUtf8(), reason)) {
        ++file_records_lost;
        if (file_write_failing)
            return;
        file_write_failing = true;
        std::fprintf(stderr, "Cannot write log file \"%s\": %s; records are lost until it can be written again\n",
                     qPrintable(file_path), qPrintable(reason));
        std::fflush(stderr);
        if (file_write)
            file_write(file_path, true, reason, 0);
        return;
    }
    if (!file_write_failing)
        return;
    const qint64 lost = file_records_lost;
    file_write_failing = false;
    file_records_lost = 0;
    std::fprintf(stderr, "Log file \"%s\" is written again; %lld records were lost\n", qPrintable(file_path),
                 static_cast<long long>(lost));
    std::fflush(stderr);
    if (file_write)
        file_write(file_path, false, QString(), lost);
}

bool journal::append_whole(const QByteArray& bytes, QString& reason)
{
    const int fd = file.handle();
    const off_t before = ::lseek(fd, 0, SEEK_END);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            break;
        }
        done += n;
    }
    if (done == bytes.size())
        return true;
    // A line cut short would join the next one: the file ends where it did.
    if (done > 0 && before >= 0 && ::ftruncate(fd, before) != 0)
        reason += QStringLiteral(", and its last line stays cut");
    return false;
}

void journal::rotate()
{
    const QDir folder(log_directory(directory, false));
    const QDate date = today();
    const logs::log_file_options& rotation = logging;
    for (const QString& name : log_files_in(folder.path())) {
        const QDate file_day = QDate::fromString(log_file_pattern().match(name).captured(1), log_date_format);
        const QString path = folder.filePath(name);
        // A link at a log file's name is somebody else's: never packed or removed.
        if (QFileInfo(path).isSymLink())
            continue;
        if (rotation.delete_old && file_day <= date.addDays(-rotation.delete_after)) {
            QFile::remove(path);
        } else if (rotation.compress && file_day <= date.addDays(-1) && !name.endsWith(QLatin1String(".gz"))) {
            // The log file goes only once its packed copy is complete and saved.
            if (utils::pack_file(path, path + QStringLiteral(".gz")))
                QFile::remove(path);
        }
    }
}

} // namespace logs
