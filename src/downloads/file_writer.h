// Writes the bytes of downloads into their files on a thread of its own, so that a
// disk that blocks holds that thread and never the GUI thread. The GUI thread hands
// each download's bytes over in pieces and is told, through queued signals, when a
// download has room for more, when its last byte is on disk and when its file
// refused them. A whole file is moved to its final name off the GUI thread too,
// copied and checked where it crosses file systems.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <atomic>
#include <memory>

class QFile;
class QFileDevice;
class QTemporaryFile;

namespace downloads {

class file_writer : public QObject
{
    Q_OBJECT

public:
    // One download's file as both threads see it, shared by the download and the
    // pieces waiting for the writer. `mutex` guards the file objects, every write to
    // them and the failure fields; the GUI thread creates, moves and deletes the files
    // under it. A piece handed over before the last reset() is dropped unwritten.
    struct sink {
        explicit sink(const QUuid& id) : id(id) {}
        ~sink();

        // The open file, or null. Call with the mutex held.
        QFileDevice* device() const;
        // Forgets what was handed over and written: the file starts again (a restart,
        // a failure, a cancel). Call with the mutex held.
        void reset();

        const QUuid id;
        QMutex mutex;
        QFile* file = nullptr;
        QTemporaryFile* tmp = nullptr;

        // Why the writer stopped (under the mutex): the file's own error, or the file
        // removed from its folder while it was written.
        bool failed = false;
        bool removed = false;
        bool error_told = false; // the file named an error (error_text is the system's)
        QString error_text;

        std::atomic<quint64> queued{0}; // bytes handed over, not yet written
        std::atomic<quint64> written{0}; // bytes the file took since the last reset
        std::atomic<quint32> generation{0};
        std::atomic<bool> waiting{false}; // the reader stopped for room
    };

    // Bytes that one download may have handed over and not yet written; past it the
    // reader stops until the writer has taken half of them.
    static constexpr quint64 max_queued = 8 * 1024 * 1024;
    // Bytes read from a reply at once, and written at once (the file's mutex held).
    static constexpr qint64 read_piece = 1024 * 1024;
    static constexpr qint64 write_slice = 256 * 1024;
    // Longest wait of the writer's thread between two looks at its stop flag, and
    // how long its owner waits for it to end.
    static constexpr int idle_wait_ms = 500;
    static constexpr int stop_wait_ms = 5000;

    explicit file_writer(QObject* parent = nullptr);
    // Stops the thread, waiting at most stop_wait_ms; a thread still inside a write
    // past it ends on its own and writes nothing more.
    ~file_writer() override;

    // Hands data over for the sink's file (GUI thread).
    void write(const std::shared_ptr<sink>& to, const QByteArray& data);
    // Asks for ended (or failed) once everything handed over so far is on disk and
    // the file is closed (its last flush and its close checked).
    void finish(const std::shared_ptr<sink>& to);
    // Moves the whole, closed file `from` of `bytes` bytes to `wanted`, or to the
    // first free name beside it, on a thread of its own: a rename where both lie on
    // one file system; else a copy under `working` (a free variant of it) in the
    // wanted folder, every write, the last flush and the sync to disk checked and its
    // size compared with `bytes`, then renamed there to the final name. `from` is
    // removed only after that. Told through moved or move_failed; a reset of the sink
    // meanwhile (a cancel) stops it, the partial copy removed, and nothing is told.
    void move(const std::shared_ptr<sink>& of, const QString& from, const QString& wanted, const QString& working,
              quint64 bytes);

    // Gives the file `from` the name `to` on the same file system, never over an
    // existing file and never by a copy (QFile::rename and QDir::rename copy across
    // file systems, unchecked); false with the system's text in error otherwise.
    static bool rename_in_place(const QString& from, const QString& to, QString* error = nullptr);

    // Bytes copied at once by a move.
    static constexpr qint64 copy_piece = 1024 * 1024;

signals:
    // The download that waited for room may hand more over.
    void room(QUuid id);
    // Every byte of that generation is written and flushed, and the file is still in
    // its folder.
    void ended(QUuid id, quint32 generation);
    // The file refused bytes or was removed; the sink says why.
    void failed(QUuid id, quint32 generation);
    // The file of that generation is whole at path.
    void moved(QUuid id, quint32 generation, QString path);
    // It could not be moved: the system's text of why; kept: the file is still whole
    // at `from`. Nothing is left at the destination.
    void move_failed(QUuid id, quint32 generation, QString error, bool kept);

private:
    struct queue;
    std::shared_ptr<queue> jobs;
};

} // namespace downloads
