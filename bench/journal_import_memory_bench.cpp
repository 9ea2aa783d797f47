// The memory of a big import: a ".vlj" of under a megabyte that unpacks to the
// largest data a journal container holds, one-line records of LENGTH characters,
// imported into a stand-alone journal window. It prints the process's peak
// resident memory during the import and what stays resident after it, beside the
// resident memory before it, and the records drawn.
//
// build/bench/velunar_bench_journal_import_memory [LENGTH]   (default 200; offscreen)
#include "import_runners.h"
#include "process_memory.h"

#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "support/journal_container_writer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>

#include <cstdio>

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
    if (!testsupport::write_filled_container(path, QByteArray(), unit, QByteArray(), utils::max_container_data)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("file %.2f MB, declaring %.1f MB of %d-character records\n", QFile(path).size() / 1e6,
                (utils::max_container_data / unit.size()) * unit.size() / 1e6, unit.size() - 1);

    install_import_runners(path);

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
