// Where a download's file lives: file names made safe and unique in their folder,
// the kind of a file error, and moving a file (a temporary one or the working one)
// to the path the caller wants, also while the download runs.
#include "downloads/manager.h"
#include "downloads/manager_entry.h"

#include "core/utils/text_format.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>

#include <cerrno>

namespace downloads {

namespace {

// The text made a file name: no separators or characters that file systems refuse,
// no control characters, no leading dots, at most max_wanted_name_bytes bytes of
// UTF-8 (the suffix kept where it is short).
QString clean_file_name(const QString& text)
{
    QString safe;
    for (const QChar c : utils::safe_file_name(text)) {
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            safe += c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    if (safe.toUtf8().size() > manager::max_wanted_name_bytes) {
        const QString suffix = QFileInfo(safe).suffix();
        if (suffix.size() < 16) {
            const QString base = safe.left(safe.size() - suffix.size() - 1);
            safe = manager::cut_to_bytes(base, manager::max_wanted_name_bytes - suffix.toUtf8().size() - 1)
                   + QLatin1Char('.') + suffix;
        } else {
            safe = manager::cut_to_bytes(safe, manager::max_wanted_name_bytes);
        }
    }
    return safe;
}

} // namespace

QString manager::cut_to_bytes(const QString& text, int bytes)
{
    // Whole characters only: a surrogate pair is never split.
    int used = 0;
    int end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const int length = pair ? 2 : 1;
        const int size = text.mid(end, length).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

manager::failure manager::file_failure(const QFileDevice& device)
{
    return failure_of(device.errorString());
}

manager::failure manager::failure_of(const QString& text)
{
    // Qt keeps the system's text of the error (strerror), not its number.
    for (const int code : {ENOSPC, EDQUOT}) {
        if (text == qt_error_string(code))
            return failure::disk_full;
    }
    for (const int code : {EROFS, EACCES, EPERM}) {
        if (text == qt_error_string(code))
            return failure::read_only;
    }
    return failure::file;
}

QString manager::unique_path(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo file(path);
    const QString base = file.completeBaseName();
    const QString suffix = file.suffix();
    const QDir folder = file.absoluteDir();
    for (int n = 1;; ++n) {
        const QString candidate = suffix.isEmpty()
                                      ? folder.filePath(QStringLiteral("%1-копия-%2").arg(base).arg(n))
                                      : folder.filePath(QStringLiteral("%1-копия-%2.%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString manager::path_in_folder(const QString& folder, const QString& announced, const QString& previous)
{
    QString last;
    const QStringList parts = announced.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty()) {
            last = *it;
            break;
        }
    }
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        last.clear();
    const QString name = clean_file_name(last);
    if (name.isEmpty())
        return previous;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString result = QDir::cleanPath(QDir(root).absoluteFilePath(name));
    if (QFileInfo(result).absolutePath() != root)
        return previous;
    return QDir::toNativeSeparators(result);
}

bool manager::move(entry& e, const QString& path)
{
    const QString function = QStringLiteral("move");
    if (e.moving) {
        e.warning(function, QStringLiteral("Not moved to \"%1\": the file is being moved").arg(path));
        return false;
    }
    QMutexLocker guard(&e.mutex);
    const bool running = e.running();
    if (e.record.target.isEmpty() || !QFileInfo::exists(e.record.target)) {
        e.move_error = QStringLiteral("Файл не найден");
        e.warning(function, QStringLiteral("Attempted to move non-existing file: \"%1\"").arg(e.record.target));
        return false;
    }
    const QString wanted = running ? e.working_path(path) : path;
    if (QFileInfo(wanted).absoluteFilePath() == QFileInfo(e.record.target).absoluteFilePath())
        return true;
    const QString dest = unique_path(wanted);
    QDir().mkpath(QFileInfo(dest).absolutePath());
    QObject* parent = nullptr;
    const bool was_open = e.file != nullptr;
    if (e.file) {
        parent = e.file->parent();
        e.file->close();
        delete e.file;
        e.file = nullptr;
    }
    const QString from = e.record.target;
    // A rename only: never a copy here on the GUI thread.
    if (!file_writer::rename_in_place(from, dest, &e.move_error)) {
        e.warning(function, QStringLiteral("Failed to rename file from \"%1\" to \"%2\": %3").arg(from, dest, e.move_error));
        if (running && was_open) {
            e.file = new QFile(from, parent);
            if (!e.file->open(QIODevice::Append)) {
                e.error(function, QStringLiteral("Failed to reopen file after failed move: %1").arg(e.file->errorString()));
                delete e.file;
                e.file = nullptr;
            }
        }
        if (running || e.tmp)
            return false;
        // A whole file that lies on another file system: copied by the writer.
        guard.unlock();
        start_final_move(e, path);
        return true;
    }
    e.record.target = dest;
    if (running && was_open) {
        e.file = new QFile(dest, parent);
        if (!e.file->open(QIODevice::Append)) {
            e.error(function, QStringLiteral("Failed to open moved file for writing: %1").arg(e.file->errorString()));
            delete e.file;
            e.file = nullptr;
            return false;
        }
    }
    e.info(function, QStringLiteral("Moved from \"%1\" to \"%2\"").arg(from, dest));
    return true;
}

void manager::start_final_move(entry& e, const QString& wanted)
{
    {
        // Closed by the writer already; the objects go. The move belongs to the
        // generation that follows.
        QMutexLocker guard(&e.mutex);
        e.close_files();
    }
    e.moving = true;
    e.moving_to = wanted;
    e.info(QStringLiteral("move"), QStringLiteral("Moving \"%1\" to \"%2\"").arg(e.record.target, wanted));
    writer.move(e.sink, e.record.target, wanted, entry::working_path(wanted), e.record.bytes_downloaded);
}

} // namespace downloads
