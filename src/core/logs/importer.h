// Loads a saved journal (".vlj" export, packed ".gz" log or plain text log)
// into records on a thread of its own and hands them over in chunks.
#pragma once

#include "core/logs/record.h"
#include "core/mixins/logging/writer.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

namespace logs {

class importer : public QThread, public mixins::logging::writer
{
    Q_OBJECT

public:
    enum class import_stage : int {
        decompressing = 0, // unpacking the container
        finished = 1,      // all records were delivered
        failed = 2,        // the file cannot be read
        idle = 3,          // no import runs
        importing = 4,     // parsing lines into records
        loading = 5,       // delivering the records in chunks
        opening = 6,       // opening and reading the file
        scanning = 7,      // splitting the content into lines
    };
    Q_ENUM(import_stage)

    // Records per chunk handed to the viewer, and lines or records between
    // two progress signals (and cancellation checks).
    static constexpr int chunk_size = 501;
    static constexpr int progress_step = 250;
    // Chunks parsed ahead of the viewer at most: parsing waits while this many
    // are queued and not yet taken, so that memory stays bounded however big
    // the file.
    static constexpr int max_chunks_ahead = 8;

    importer();
    // Cancels a running import and waits (bounded) for its thread to end.
    ~importer() override;

    // Starts importing the file when no import runs; otherwise does nothing.
    void import_file(const QString& path);
    // Asks a running import to stop at its next check; chunks already queued stay.
    void cancel();
    // Removes and returns the oldest queued chunk, or an empty list.
    QList<logs::record> take_records();

signals:
    void chunk();
    void error(const QString& message);
    void progress(uint value, uint total);
    void stage(import_stage stage);

protected:
    void run() override;

private:
    void set_stage(import_stage value);
    bool is_running();
    void reset();
    bool read_file();
    bool parse_lines();
    bool load_records();
    // False when the import was cancelled meanwhile.
    bool parse_block(const QStringList& block, bool tree_form);
    bool add_parsed(const logs::record& r);
    // Queues a chunk and signals it; then, unless it is the last, waits while
    // max_chunks_ahead are queued. False when the import was cancelled.
    bool deliver(QList<logs::record>& ready, bool last = false);
    void fail(const QString& reason);

    // Lines of blocks that did not parse (counted, not kept: a file may hold
    // millions of them).
    qint64 failed_count = 0;
    // The file's content, unpacked when needed; walked in place, line by line.
    QByteArray data;
    // Pieces of the content split at line feeds.
    int total = 0;
    // Records parsed since the last full chunk went out; the rest goes out in
    // the loading stage.
    QList<logs::record> parsed;
    int parsed_count = 0;
    QList<QList<logs::record>> chunks;
    // Signalled when chunks are taken or the import is cancelled.
    QWaitCondition taken;
    bool running = false;
    QString path;
    QMutex mutex;
    import_stage current_stage = import_stage::idle;
};

} // namespace logs
