// Large downloads as fast as loopback takes them, through the download manager and
// the test server's generated bodies: SIZE bytes (4 GiB by default, the server's
// largest) sent whole, then SIZE - 100 bytes with a length of SIZE announced (a reply
// cut short), both written straight into FOLDER; then MOVE_SIZE bytes (2 GiB by
// default) written into a temporary file and moved, at their end, to a download
// folder on another file system (a tmpfs the bench mounts, where it may; skipped with
// the reason otherwise). For each it prints the time, the longest gap between two
// 10 ms ticks of the GUI thread (and the most CPU time the GUI thread spent between
// two), the growth of the resident memory (its peak over the run less its size
// before), the state the downloads list shows and the bytes of the file on disk.
//
// build/bench/velunar_bench_download [SIZE [FOLDER [MOVE_SIZE]]]
// FOLDER (the system's temporary folder by default) takes the file, removed after.
#include "process_memory.h"
#include "tick_watch.h"

#include "downloads/manager.h"
#include "downloads/model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

void set_download(const QString& folder, bool use_tmp)
{
    settings::manager* settings = settings::manager::instance();
    settings::user_settings user = settings->user_settings();
    user.download.path = folder;
    user.download.use_tmp = use_tmp;
    settings->set_user_settings(settings->current_account(), user);
}

void run(testsupport::test_server& server, const QString& folder, const char* label, qint64 size, qint64 announced)
{
    const QString path = QStringLiteral("/files/bench-%1.bin").arg(QString::fromLatin1(label));
    testsupport::rule rule(path);
    rule.body_size(size);
    if (announced != size)
        rule.content_length(announced);
    if (!server.add_rule(rule)) {
        std::printf("%s: the rule was refused: %s\n", label, qPrintable(server.error_text()));
        return;
    }
    const QString wanted = QDir(folder).filePath(QStringLiteral("bench-%1.mp4").arg(QString::fromLatin1(label)));
    reset_peak();
    const double before_mb = resident_mb();
    downloads::manager manager;
    QSignalSpy finished(&manager, &downloads::manager::finished);
    tick_watch ticks;
    ticks.start();
    QElapsedTimer took;
    took.start();
    const QUuid id = manager.start_download(server.base_url().resolved(QUrl(path)), QString(), false, true, false);
    manager.move_after(id, wanted, false);
    finished.wait(3600 * 1000);
    ticks.close();
    ticks.stop();
    const double seconds = took.elapsed() / 1000.0;
    const double growth_mb = status_kb("VmHWM") / 1024.0 - before_mb;
    const downloads::manager::meta_record record = manager.get_record(id);
    models::downloads list;
    list.add({record});
    const QFileInfo file(record.target);
    std::printf("%s: %lld bytes (%lld announced) in %.1f s (%.0f MB/s)\n", label, size, announced, seconds,
                size / 1e6 / qMax(seconds, 0.001));
    std::printf("  longest_gap_ms %.0f (GUI thread CPU %.0f ms)\n", ticks.longest_ms(), ticks.longest_cpu_ms());
    std::printf("  growth_mb %.0f\n", growth_mb);
    std::printf("  state \"%s\", file \"%s\" of %lld bytes, record %llu of %llu\n",
                qPrintable(list.index(0, 5).data().toString()), qPrintable(file.fileName()),
                file.exists() ? file.size() : -1LL, record.bytes_downloaded, record.bytes_total);
    std::fflush(stdout);
    QFile::remove(record.target);
    QFile::remove(wanted);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testsupport::isolate_user_folders();
    const qint64 size = argc > 1 ? QByteArray(argv[1]).toLongLong() : 4294967296LL;
    QTemporaryDir own;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : own.path();
    testsupport::test_server server;
    if (!server.start()) {
        std::printf("the test server did not start: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    settings::manager* settings = settings::manager::instance();
    settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
    set_download(folder, false);
    if (size > 0) {
        run(server, folder, "whole", size, size);
        run(server, folder, "cut", size - 100, size);
    }
    const qint64 move_size = argc > 3 ? QByteArray(argv[3]).toLongLong() : 2147483648LL;
    if (move_size > 0) {
        QTemporaryDir other;
        testsupport::small_tmpfs disk(other.path(), move_size + 64 * 1024 * 1024, false);
        if (!disk.mounted()) {
            std::printf("moved: skipped, no tmpfs for the download folder (%s)\n", qPrintable(disk.why_not()));
            return 0;
        }
        set_download(other.path(), true);
        std::printf("moved: temporary folder \"%s\", download folder on a tmpfs\n", qPrintable(QDir::tempPath()));
        run(server, other.path(), "moved", move_size, move_size);
    }
    return 0;
}
