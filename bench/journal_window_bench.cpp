// The journal window with a million records: a ".vlj" of COUNT records imported
// stand-alone, and a journal of COUNT records reloaded with "Применить фильтр".
// For each it prints the time from the start (the chosen file, the click) to the
// last portion drawn and the longest gap between two 10 ms ticks of the GUI
// thread; beside each, a bare QPlainTextEdit with the same block limit takes the
// lines the window drew, in portions of 200.
//
// build/bench/velunar_bench_journal_window [COUNT]   (default 1000000; offscreen)
#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "debug/lazy_loader.h"
#include "debug/record_text.h"
#include "import_runners.h"
#include "tick_watch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

logs::record make(qint64 i)
{
    logs::record r;
    r.id = i + 1;
    r.level = logs::message_level::info;
    r.category = logs::category::player;
    r.source = QStringLiteral("bench");
    r.lines = QStringList{QStringLiteral("Record %1 of the journal window bench").arg(i)};
    r.first_time = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).addMSecs(i);
    r.last_time = r.first_time;
    return r;
}

struct figures {
    double seconds = 0;
    double longest_gap_ms = 0;
    double longest_cpu_ms = 0;
    double longest_cpu_end_s = 0;
    QStringList drawn;
};

// Starts the case, then runs the event loop until `done` holds; the lines drawn.
figures run_case(QApplication& app, debug::VJournalWindow& window, const std::function<void()>& start,
                 const std::function<bool()>& done)
{
    tick_watch ticks;
    QElapsedTimer elapsed;
    QTimer poll;
    figures result;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || elapsed.elapsed() > 900000)
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        ticks.start();
        elapsed.start();
        start();
        poll.start(5);
    });
    app.exec();
    poll.stop();
    ticks.stop();
    result.seconds = elapsed.nsecsElapsed() / 1e9;
    result.longest_gap_ms = ticks.longest_ms();
    result.longest_cpu_ms = ticks.longest_cpu_ms();
    result.longest_cpu_end_s = ticks.longest_cpu_end_s();
    const QTextDocument* document = window.findChild<debug::VJournalTextWidget*>(QStringLiteral("output"))->document();
    for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next())
        result.drawn << b.text();
    return result;
}

// The same lines into a bare editor with the same block limit, by 200.
void bare_editor(const QStringList& lines)
{
    QPlainTextEdit bare;
    bare.setMaximumBlockCount(debug::VJournalTextWidget::max_blocks);
    bare.resize(800, 600);
    bare.show();
    double longest = 0;
    QElapsedTimer all;
    all.start();
    QTextCursor cursor(bare.document());
    for (int done = 0; done < lines.size();) {
        const int n = std::min(debug::lazy_loader::portion_size, lines.size() - done);
        QElapsedTimer one;
        one.start();
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        for (int i = 0; i < n; ++i) {
            cursor.insertText(lines.at(done + i));
            cursor.insertBlock();
        }
        cursor.endEditBlock();
        longest = std::max(longest, one.nsecsElapsed() / 1e6);
        done += n;
        QCoreApplication::processEvents();
    }
    std::printf("  bare QPlainTextEdit: %d lines by %d in %.2f s, longest portion %.1f ms\n",
                static_cast<int>(lines.size()), debug::lazy_loader::portion_size, all.nsecsElapsed() / 1e9, longest);
}

void print(const char* name, const figures& f)
{
    std::printf("%s\n  to the last portion %.2f s, longest GUI gap %.1f ms, %d blocks drawn\n", name, f.seconds,
                f.longest_gap_ms, static_cast<int>(f.drawn.size()));
    std::printf("  most GUI thread CPU between two ticks %.1f ms (ending at monotonic %.3f s)\n", f.longest_cpu_ms,
                f.longest_cpu_end_s);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const qint64 count = argc > 1 ? std::max<qint64>(1, QString::fromLocal8Bit(argv[1]).toLongLong()) : 1000000;

    logs::journal* journal = logs::journal::instance();
    journal->set_stdout_enabled(false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.vlj"));
    {
        QString text;
        for (qint64 i = 0; i < count; ++i)
            text += logs::record_to_text(make(i)) + QLatin1Char('\n');
        QFile file(path);
        const QByteArray packed = utils::gzip(text.toUtf8());
        if (packed.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(packed) != packed.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    install_import_runners(path);

    {
        debug::VJournalWindow window(true);
        window.show();
        const figures imported = run_case(
            app, window, [&window] { window.findChild<QAction*>(QStringLiteral("act_import"))->trigger(); },
            [&window] {
                return !window.journal_importer().isRunning() && !window.chunks_waiting()
                       && !window.records_loader().busy();
            });
        print(qPrintable(QStringLiteral("import of a %1-record .vlj, stand-alone").arg(count)), imported);
        bare_editor(imported.drawn);
    }

    journal->set_max_count(count);
    for (qint64 i = 0; i < count; ++i)
        journal->add_nofunc(logs::message_level::info, logs::category::player, QStringLiteral("bench"),
                            make(i).lines.first(), 0);
    {
        debug::VJournalWindow window(false);
        window.show();
        // The reload of construction first, unmeasured.
        run_case(app, window, [] {}, [&window] { return !window.records_loader().busy(); });
        const figures reloaded = run_case(
            app, window, [&window] { window.findChild<QToolButton*>(QStringLiteral("apply_btn"))->click(); },
            [&window] { return !window.records_loader().busy(); });
        print(qPrintable(QStringLiteral("\"Применить фильтр\" over a journal of %1 records").arg(journal->count())),
              reloaded);
        bare_editor(reloaded.drawn);
    }
    return 0;
}
