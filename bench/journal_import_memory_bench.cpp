// The memory of a big import: a ".vlj" of under a megabyte that unpacks to the
// largest data a journal container holds, one-line records of LENGTH characters,
// imported into a stand-alone journal window. It prints the process's peak
// resident memory during the import and what stays resident after it, beside the
// resident memory before it, and the records drawn.
//
// build/bench/velunar_bench_journal_import_memory [LENGTH]   (default 200; offscreen)
#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/utils/hashing/crc32.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>

#include <cstdio>

#include <zlib.h>

namespace {

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS").
qint64 status_kb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak to the current resident memory.
void reset_peak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// The container of `unit` repeated up to the largest data, packed block by block.
bool write_container(const QString& path, const QByteArray& unit)
{
    const qint64 count = utils::max_container_data / unit.size();
    const QByteArray block = unit.repeated(static_cast<int>((1 << 20) / unit.size()));
    const qint64 per_block = block.size() / unit.size();
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    QByteArray stream;
    char out[65536];
    const auto feed = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            stream.append(out, static_cast<int>(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (qint64 left = count; left > 0;) {
        const qint64 units = qMin(left, per_block);
        left -= units;
        feed(units == per_block ? block : block.left(static_cast<int>(units * unit.size())),
             left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    utils::hashing::crc32 crc;
    crc.update(stream);
    char word[4];
    QByteArray container("\x1F\x8B\x08\x00\0\0\0\0", 8);
    container += stream;
    qToLittleEndian(crc.value(), word);
    container.append(word, 4);
    qToLittleEndian(static_cast<quint32>(count * unit.size()), word);
    container.append(word, 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(container) == container.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int length = argc > 1 ? qMax(20, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    logs::journal::instance()->set_stdout_enabled(false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.vlj"));
    const QByteArray head("[2024.03.05, 10:11:12.345] [    info] <Core/bench>: ");
    const QByteArray unit = head + QByteArray(qMax(1, length - head.size() - 1), 'x') + '\n';
    if (!write_container(path, unit)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("file %.2f MB, declaring %.1f MB of %d-character records\n", QFile(path).size() / 1e6,
                (utils::max_container_data / unit.size()) * unit.size() / 1e6, unit.size() - 1);

    widgets::dialog_runners runners;
    runners.open_path = [&path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    runners.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                         QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return QMessageBox::Ok;
    };
    runners.box = [](QMessageBox* box) {
        std::fprintf(stderr, "%s\n", qPrintable(box->text()));
        return int(QMessageBox::Ok);
    };
    widgets::dialog_runners::install(runners);

    debug::VJournalWindow window(true);
    window.show();
    QCoreApplication::processEvents();
    const qint64 before = status_kb("VmRSS");
    reset_peak();
    QElapsedTimer elapsed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((!window.journal_importer().isRunning() && !window.chunks_waiting() && !window.records_loader().busy())
            || elapsed.elapsed() > 900000)
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        elapsed.start();
        window.findChild<QAction*>(QStringLiteral("act_import"))->trigger();
        poll.start(50);
    });
    app.exec();
    const qint64 peak = status_kb("VmHWM");
    const qint64 after = status_kb("VmRSS");
    const int blocks = window.findChild<debug::VJournalTextWidget*>(QStringLiteral("output"))->document()->blockCount();
    std::printf("import %.1f s, %d blocks in the view\n", elapsed.nsecsElapsed() / 1e9, blocks);
    std::printf("resident before %.0f MB, peak during the import %.0f MB, after it %.0f MB\n", before / 1024.0,
                peak / 1024.0, after / 1024.0);
    return 0;
}
