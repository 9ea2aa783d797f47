#include "downloads/file_writer.h"
#include "downloads/manager.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QScopeGuard>
#include <QtCore/QtDebug>
#include <QtCore/QTemporaryFile>
#include <QtCore/QWaitCondition>

#include <deque>
#include <thread>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace downloads {

namespace {

// Hands what the file buffers to the system; false when the disk refused it. A
// flush that the disk took only part of leaves the rest buffered: it is tried once
// more, so that the refusal comes with the system's reason.
bool flush_through(QFileDevice& device)
{
    return device.flush() || device.flush();
}

// Writes all of data and hands it to the system; false when the disk refused any of
// it. A write taken short goes on with the rest, whose refusal then names the reason.
bool write_all_through(QFileDevice& device, const QByteArray& data)
{
    qint64 at = 0;
    while (at < data.size()) {
        const qint64 written = device.write(data.constData() + at, data.size() - at);
        if (written <= 0)
            return false;
        at += written;
    }
    return flush_through(device);
}

// True when the open file has no name left on disk: it, or its folder, was removed
// while it was written (the bytes would go nowhere).
bool unlinked(QFileDevice& device)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    return device.handle() >= 0 && fstat(device.handle(), &info) == 0 && info.st_nlink == 0;
#else
    Q_UNUSED(device);
    return false;
#endif
}

// Marks the sink failed where its device did not take the bytes (took false) or its
// file was removed meanwhile; true when it failed. Call with the sink's mutex held.
bool fails(file_writer::sink& s, QFileDevice& device, bool took)
{
    if (!took) {
        s.failed = true;
        s.error_told = device.error() != QFileDevice::NoError;
        s.error_text = device.errorString();
        return true;
    }
    if (unlinked(device)) {
        s.failed = true;
        s.removed = true;
        return true;
    }
    return false;
}

// Hands what the system holds of the file to the disk; false (errno set) when the
// disk refused it.
bool sync_to_disk(QFileDevice& device)
{
#ifdef Q_OS_UNIX
    return ::fdatasync(device.handle()) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

// Closes the file; false when the close reported an error (a file system that tells
// of refused bytes only then).
bool close_checked(QFileDevice& device)
{
    device.unsetError();
    device.close();
    return device.error() == QFileDevice::NoError;
}

} // namespace

file_writer::sink::~sink()
{
    // The download deletes its files on the GUI thread; this only covers a sink
    // whose download is gone without closing them.
    delete file;
    delete tmp;
}

QFileDevice* file_writer::sink::device() const
{
    if (file)
        return file;
    return tmp;
}

void file_writer::sink::reset()
{
    generation += 1;
    queued = 0;
    written = 0;
    waiting = false;
    failed = false;
    removed = false;
    error_told = false;
    error_text.clear();
}

// What the GUI thread hands over and the writer's thread takes, shared by both so that
// a thread left running past its owner's end still has it.
struct file_writer::queue {
    struct job {
        std::shared_ptr<sink> to;
        QByteArray data;
        quint32 generation = 0;
        bool end = false;
    };

    QMutex lock;
    QWaitCondition wake;
    QWaitCondition done; // the thread has returned
    bool returned = false;
    std::deque<job> pending;
    bool stopping = false;
    // Told on the GUI thread; null once the owner is gone.
    file_writer* owner = nullptr;

    void run();
    // Posts a report to the owner's thread (under lock: the owner cannot go meanwhile).
    template <typename F>
    void tell(F report)
    {
        QMutexLocker guard(&lock);
        file_writer* to = owner;
        if (to)
            QMetaObject::invokeMethod(to, [to, report] { report(to); }, Qt::QueuedConnection);
    }
    void write_piece(job& next);
    void end_of(job& next);
    bool stopped()
    {
        QMutexLocker guard(&lock);
        return stopping;
    }
};

void file_writer::queue::run()
{
    const auto mark_returned = qScopeGuard([this] {
        QMutexLocker guard(&lock);
        returned = true;
        done.wakeAll();
    });
    forever {
        job next;
        {
            QMutexLocker guard(&lock);
            while (pending.empty() && !stopping)
                wake.wait(&lock, QDeadlineTimer(idle_wait_ms));
            if (stopping)
                return;
            next = std::move(pending.front());
            pending.pop_front();
        }
        if (next.end)
            end_of(next);
        else
            write_piece(next);
    }
}

void file_writer::queue::write_piece(job& next)
{
    sink& s = *next.to;
    bool refused = false;
    // In slices, the mutex taken for each: a close or a move on the GUI thread waits
    // for one slice at most, also while the disk is slow to take them.
    for (qint64 at = 0; at < next.data.size() && !refused; at += write_slice) {
        const QByteArray slice = QByteArray::fromRawData(next.data.constData() + at,
                                                         int(qMin<qint64>(write_slice, next.data.size() - at)));
        QMutexLocker guard(&s.mutex);
        if (next.generation != s.generation)
            return;
        QFileDevice* device = s.device();
        if (!s.failed && device && device->isOpen()) {
            if (fails(s, *device, write_all_through(*device, slice)))
                refused = true;
            else
                s.written += quint64(slice.size());
        }
        s.queued -= qMin<quint64>(s.queued, quint64(slice.size()));
    }
    const QUuid id = s.id;
    const quint32 generation = next.generation;
    if (refused) {
        tell([id, generation](file_writer* to) { emit to->failed(id, generation); });
        return;
    }
    if (s.queued <= max_queued / 2 && s.waiting.exchange(false))
        tell([id](file_writer* to) { emit to->room(id); });
}

void file_writer::queue::end_of(job& next)
{
    sink& s = *next.to;
    bool refused = false;
    {
        QMutexLocker guard(&s.mutex);
        if (next.generation != s.generation)
            return;
        QFileDevice* device = s.device();
        if (s.failed) {
            refused = true;
        } else if (device && device->isOpen()) {
            // The last flush and the close here, not on the GUI thread: a file
            // system may take its time over both, and may tell of refused bytes only
            // then.
            refused = fails(s, *device, flush_through(*device));
            if (!refused && !close_checked(*device)) {
                s.failed = true;
                s.error_told = true;
                s.error_text = device->errorString();
                refused = true;
            }
        }
    }
    const QUuid id = s.id;
    const quint32 generation = next.generation;
    if (refused)
        tell([id, generation](file_writer* to) { emit to->failed(id, generation); });
    else
        tell([id, generation](file_writer* to) { emit to->ended(id, generation); });
}

file_writer::file_writer(QObject* parent)
    : QObject(parent)
    , jobs(std::make_shared<queue>())
{
    jobs->owner = this;
    std::shared_ptr<queue> shared = jobs;
    std::thread([shared] { shared->run(); }).detach();
}

file_writer::~file_writer()
{
    // The thread holds the queue; it ends at its next look at the flag, at the latest
    // once a write that blocks returns. Nothing is told after this point.
    QMutexLocker guard(&jobs->lock);
    jobs->owner = nullptr;
    jobs->stopping = true;
    jobs->pending.clear();
    jobs->wake.wakeAll();
    const QDeadlineTimer deadline(stop_wait_ms);
    while (!jobs->returned) {
        if (!jobs->done.wait(&jobs->lock, deadline)) {
            qWarning("~file_writer: a write still blocks, the writer's thread ends on its own");
            break;
        }
    }
}

void file_writer::write(const std::shared_ptr<sink>& to, const QByteArray& data)
{
    if (data.isEmpty())
        return;
    to->queued += quint64(data.size());
    QMutexLocker guard(&jobs->lock);
    jobs->pending.push_back({to, data, to->generation, false});
    jobs->wake.wakeOne();
}

void file_writer::finish(const std::shared_ptr<sink>& to)
{
    QMutexLocker guard(&jobs->lock);
    jobs->pending.push_back({to, QByteArray(), to->generation, true});
    jobs->wake.wakeOne();
}

bool file_writer::rename_in_place(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_UNIX
    const QByteArray old_name = QFile::encodeName(from);
    const QByteArray new_name = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, old_name.constData(), AT_FDCWD, new_name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a second name, then the first one goes.
        if (::link(old_name.constData(), new_name.constData()) == 0) {
            ::unlink(old_name.constData());
            return true;
        }
    }
    if (error)
        *error = qt_error_string(errno);
    return false;
#elif defined(Q_OS_WIN)
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                      reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), 0))
        return true;
    if (error)
        *error = qt_error_string(int(::GetLastError()));
    return false;
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
    if (error)
        *error = qt_error_string(ENOSYS);
    return false;
#endif
}

void file_writer::move(const std::shared_ptr<sink>& of, const QString& from, const QString& wanted, const QString& working,
                       quint64 bytes)
{
    const quint32 generation = of->generation;
    const std::shared_ptr<queue> shared = jobs;
    std::thread([shared, of, generation, from, wanted, working, bytes] {
        const QUuid id = of->id;
        const auto cancelled = [&] { return of->generation != generation || shared->stopped(); };
        const auto whole_at = [bytes](const QString& path) {
            const QFileInfo info(path);
            return info.exists() && quint64(info.size()) == bytes;
        };
        const auto failed = [&](const QString& why) {
            const bool kept = whole_at(from);
            shared->tell([id, generation, why, kept](file_writer* to) { emit to->move_failed(id, generation, why, kept); });
        };
        if (!whole_at(from)) {
            failed(QFileInfo::exists(from) ? QStringLiteral("размер файла изменился") : qt_error_string(ENOENT));
            return;
        }
        QDir().mkpath(QFileInfo(wanted).absolutePath());
        // One file system: a rename.
        // A free name, taken by the rename itself (never over a file): another move
        // may take the same free name meanwhile, then the next one is tried.
        const auto rename_to_free = [&wanted](const QString& file, QString& taken, QString* why) {
            for (int attempt = 0; attempt < 8; ++attempt) {
                taken = manager::unique_path(wanted);
                if (rename_in_place(file, taken, why))
                    return true;
                if (!QFileInfo::exists(taken))
                    return false;
            }
            return false;
        };
        QString direct;
        if (rename_to_free(from, direct, nullptr)) {
            shared->tell([id, generation, direct](file_writer* to) { emit to->moved(id, generation, direct); });
            return;
        }
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            failed(source.errorString());
            return;
        }
        const QString copy = manager::unique_path(working);
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            failed(out.errorString());
            return;
        }
        const auto drop_copy = [&] {
            out.close();
            QFile::remove(copy);
        };
        QByteArray piece(int(copy_piece), Qt::Uninitialized);
        quint64 copied = 0;
        forever {
            if (cancelled()) {
                drop_copy();
                return;
            }
            const qint64 got = source.read(piece.data(), copy_piece);
            if (got < 0) {
                const QString why = source.errorString();
                drop_copy();
                failed(why);
                return;
            }
            if (got == 0)
                break;
            if (!write_all_through(out, QByteArray::fromRawData(piece.constData(), int(got)))) {
                const QString why = out.errorString();
                drop_copy();
                failed(why);
                return;
            }
            copied += quint64(got);
        }
        if (!sync_to_disk(out)) {
            const QString why = qt_error_string(errno);
            drop_copy();
            failed(why);
            return;
        }
        if (!close_checked(out)) {
            const QString why = out.errorString();
            QFile::remove(copy);
            failed(why);
            return;
        }
        if (copied != bytes || !whole_at(copy)) {
            QFile::remove(copy);
            failed(QStringLiteral("скопировано %1 из %2 байт").arg(QFileInfo(copy).size()).arg(bytes));
            return;
        }
        if (cancelled()) {
            QFile::remove(copy);
            return;
        }
        QString final;
        QString why;
        if (!rename_to_free(copy, final, &why)) {
            QFile::remove(copy);
            failed(why);
            return;
        }
        // Only now that the copy is whole under its name does the original go.
        QFile::remove(from);
        shared->tell([id, generation, final](file_writer* to) { emit to->moved(id, generation, final); });
    }).detach();
}

} // namespace downloads
