// Writes the bytes of downloads into their files on a thread of its own, so that a
// disk that blocks holds that thread and never the GUI thread. The GUI thread hands
// each download's bytes over in pieces and is told, through queued signals, when a
// download has room for more, when its last byte is on disk and when its file
// refused them.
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
    // Asks for ended (or failed) once everything handed over so far is on disk.
    void finish(const std::shared_ptr<sink>& to);

signals:
    // The download that waited for room may hand more over.
    void room(QUuid id);
    // Every byte of that generation is written and flushed, and the file is still in
    // its folder.
    void ended(QUuid id, quint32 generation);
    // The file refused bytes or was removed; the sink says why.
    void failed(QUuid id, quint32 generation);

private:
    struct queue;
    std::shared_ptr<queue> jobs;
};

} // namespace downloads
