#include "downloads/file_writer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtCore/QScopeGuard>
#include <QtCore/QtDebug>
#include <QtCore/QTemporaryFile>
#include <QtCore/QWaitCondition>

#include <deque>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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
            refused = fails(s, *device, flush_through(*device));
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

} // namespace downloads
