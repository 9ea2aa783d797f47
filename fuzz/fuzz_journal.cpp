// Fuzzes the loading of saved journals: the container reader on its own, and the
// importer on a file (a ".vlj" export, a packed ".gz" log or a plain text log)
// through its thread, its stages and its chunks.
#include "core/logs/importer.h"
#include "core/logs/journal_container.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString file_path(const QString& name)
{
    static const QString dir = [] {
        // Each import runs on a thread of its own, which makes its own event
        // dispatcher: Qt's plain one costs a third of the GLib one.
        qputenv("QT_NO_GLIB", "1");
        fuzz::quiet_journal();
        return fuzz::scratch_folder("fuzz_journal");
    }();
    return QDir(dir).filePath(name);
}

void check_container(const QByteArray& bytes)
{
    QString error;
    const QByteArray data = utils::gunzip(bytes, &error);
    if (data.size() > utils::max_container_data)
        abort();
    if (!error.isEmpty() && !data.isEmpty())
        abort();
    // What was read packs again and reads back the same.
    if (error.isEmpty() && data.size() <= 64 * 1024) {
        QString again;
        if (utils::gunzip(utils::gzip(data), &again) != data || !again.isEmpty())
            abort();
    }
}

void import(const QByteArray& bytes, const QString& name)
{
    const QString path = file_path(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(bytes);
    }
    logs::importer importer;
    qint64 records = 0;
    // Chunks are taken as they come, as the viewer does, so the importer never waits.
    QObject::connect(
        &importer, &logs::importer::chunk, &importer,
        [&] {
            for (const logs::record& r : importer.take_records()) {
                if (r.is_empty())
                    abort();
                ++records;
            }
        },
        Qt::DirectConnection);
    bool ended = false;
    QObject::connect(
        &importer, &logs::importer::stage, &importer,
        [&](logs::importer::import_stage s) {
            if (s == logs::importer::import_stage::finished || s == logs::importer::import_stage::failed)
                ended = true;
        },
        Qt::DirectConnection);
    importer.import_file(path);
    if (!importer.wait(QDeadlineTimer(60000)))
        abort();
    if (!ended)
        abort();
    for (const logs::record& r : importer.take_records()) {
        if (r.is_empty())
            abort();
        ++records;
    }
    // Every record has a head line of its own.
    if (records > bytes.count('\n') + 1 && !name.endsWith(QStringLiteral(".vlj")) && !name.endsWith(QStringLiteral(".gz")))
        abort();
}

} // namespace

// Byte 0 picks the way in: the container reader, or the importer on a file named
// ".vlj", ".gz" or ".log"; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sets up the journal and the folder before the first run of any kind.
    (void)file_path(QString());
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 4) {
    case 0:
        check_container(bytes);
        break;
    case 1:
        import(bytes, QStringLiteral("journal.vlj"));
        break;
    case 2:
        import(bytes, QStringLiteral("journal.log.gz"));
        break;
    default:
        import(bytes, QStringLiteral("journal.log"));
        break;
    }
    return 0;
}
