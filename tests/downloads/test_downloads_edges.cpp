// Downloads at the edges of the disk and the network, against the test server: the
// download folder removed while a clip comes, a reply cut short of its length, and a
// reply of several GiB sent as fast as loopback takes it while the GUI thread is
// timed. Each ends in "Ошибка: <reason>" or in a whole file at its final name, never
// in "Готово" for less.
#include "downloads/manager.h"
#include "downloads/model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/gui_gap_meter.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include <memory>

namespace {

qint64 file_size(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}


// A clip of camera 1, an hour long.
downloads::manager::metainfo clip_info(const QString& camera_name)
{
    downloads::manager::metainfo info;
    info.archive_date = QDateTime(QDate(2026, 12, 17), QTime(17, 5, 33));
    info.archive_duration = 3600;
    info.camera = common::camera::ident(QString(), 1);
    info.camera_name = camera_name;
    return info;
}

// The state the downloads list shows for the record; its tool tip holds it in full
// (a reason is longer than the column).
QString state_shown(const downloads::manager::meta_record& record)
{
    models::downloads list;
    list.add({record});
    const QString shown = list.index(0, 5).data().toString();
    const QString tip = list.index(0, 5).data(Qt::ToolTipRole).toString();
    return tip == shown ? shown : QStringLiteral("tool tip \"%1\" for \"%2\"").arg(tip, shown);
}

} // namespace

class downloads_edges_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    testsupport::temp_dir folders;

    void set_download(const QString& folder, bool use_tmp)
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.download.path = folder;
        user.download.use_suffix = true;
        user.download.use_tmp = use_tmp;
        settings->set_user_settings(settings->current_account(), user);
    }

    QUrl address(const QString& path) const { return server.base_url().resolved(QUrl(path)); }

    // A whole file at its final name, or an error that says why; never "Готово" for
    // less. The outcome's words ("whole" or the reason) for the test's comparison.
    static QString outcome(const downloads::manager::meta_record& record, const QString& wanted, qint64 size)
    {
        const QString state = state_shown(record);
        if (record.status == downloads::manager::record_status::finished) {
            if (state != QStringLiteral("Готово") || record.target != wanted || file_size(wanted) != size
                || record.bytes_downloaded != quint64(size))
                return QStringLiteral("finished, not whole: %1 of %2 bytes at \"%3\" (%4)")
                    .arg(file_size(record.target))
                    .arg(size)
                    .arg(record.target, state);
            return QStringLiteral("whole");
        }
        if (record.status != downloads::manager::record_status::error || record.message.isEmpty())
            return QStringLiteral("state %1 (%2)").arg(int(record.status)).arg(state);
        if (state != QStringLiteral("Ошибка: ") + record.message || QFileInfo::exists(wanted))
            return QStringLiteral("error shown as \"%1\", wanted file there: %2").arg(state).arg(QFileInfo::exists(wanted));
        return record.message;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
    }

    // The camera "Домофон", 2 000 000 bytes at about 1 MB/s; its folder removed as the
    // first bytes are in. Written straight into that folder the bytes have nowhere to
    // go: the download says so. Written into a temporary file first, the folder is
    // made again for the whole file.
    void folder_removed_data()
    {
        QTest::addColumn<bool>("use_tmp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("download folder") << false << QStringLiteral("Папка загрузки удалена во время загрузки");
        QTest::newRow("temporary file") << true << QStringLiteral("whole");
    }

    void folder_removed()
    {
        QFETCH(bool, use_tmp);
        QFETCH(QString, expected);
        const QString path = QStringLiteral("/files/domofon-%1.bin").arg(use_tmp);
        constexpr qint64 size = 2000000;
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(size).drip(50000, 50)));
        const QString folder = folders.file(QStringLiteral("removed-%1").arg(use_tmp));
        QVERIFY(QDir().mkpath(folder));
        set_download(folder, use_tmp);
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Домофон-1712-170533-60m.mp4"));

        downloads::manager manager;
        QSignalSpy progress(&manager, &downloads::manager::progress);
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(address(path), QString(), false, true, false);
        QVERIFY(!id.isNull());
        QVERIFY(manager.set_metainfo(id, clip_info(QStringLiteral("Домофон"))));
        QVERIFY(manager.move_after(id, wanted, false));
        QTRY_VERIFY_WITH_TIMEOUT(manager.get_record(id).bytes_downloaded >= 100000, testsupport::event_deadline_ms);
        QVERIFY(finished.isEmpty());
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(outcome(manager.get_record(id), wanted, size), expected);
        QCOMPARE(finished.first().at(1).toString(), expected == QLatin1String("whole") ? wanted : QString());
    }

    // A reply that ends before its announced length: an error, never "Готово".
    void cut_short()
    {
        const QString folder = folders.file(QStringLiteral("cut"));
        set_download(folder, false);
        const QString path = QStringLiteral("/files/cut-short.bin");
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(300000).content_length(500000)));
        const QString wanted = QDir(folder).filePath(QStringLiteral("cut.mp4"));
        downloads::manager manager;
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(address(path), QString(), false, true, false);
        QVERIFY(manager.move_after(id, wanted, false));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QString reason = outcome(manager.get_record(id), wanted, 500000);
        QVERIFY2(reason.startsWith(QStringLiteral("Ошибка сети")) || reason.startsWith(QStringLiteral("Файл получен не полностью")),
                 qPrintable(reason));
    }

    // 2.5 GiB (more than one QByteArray holds) as fast as loopback takes it: a whole
    // file at its name; meanwhile the GUI thread never spends 200 ms of its own time
    // between two ticks of a 10 ms timer, and the process grows by far less than the
    // download (bytes wait in bounded buffers, not in memory).
    void several_gib()
    {
        const QString folder = folders.file(QStringLiteral("large"));
        set_download(folder, false);
        constexpr qint64 size = 2684354560; // 2.5 GiB
        const QString path = QStringLiteral("/files/large.bin");
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(size)));
        const QString wanted = QDir(folder).filePath(QStringLiteral("large.mp4"));
        const qint64 rss_before = testsupport::reset_peak_resident_kb();
        downloads::manager manager;
        QSignalSpy finished(&manager, &downloads::manager::finished);
        testsupport::gui_gap_meter ticks;
        QElapsedTimer took;
        took.start();
        const QUuid id = manager.start_download(address(path), QString(), false, true, false);
        QVERIFY(manager.move_after(id, wanted, false));
        QVERIFY(finished.wait(300000));
        const qint64 peak_growth_mb = (testsupport::peak_resident_kb() - rss_before) / 1024;
        const downloads::manager::meta_record record = manager.get_record(id);
        qInfo("2.5 GiB in %.1f s: longest GUI gap %.0f ms (its own CPU time %.0f ms), peak growth %lld MB, %s",
              took.elapsed() / 1000.0, ticks.wall_ms(), ticks.cpu_ms(), peak_growth_mb,
              qPrintable(outcome(record, wanted, size)));
        QCOMPARE(outcome(record, wanted, size), QStringLiteral("whole"));
        QVERIFY2(ticks.cpu_ms() < 200, qPrintable(QString::number(ticks.cpu_ms())));
        QVERIFY2(peak_growth_mb < 400, qPrintable(QString::number(peak_growth_mb)));
        QVERIFY(QFile::remove(wanted));
    }
};

VELUNAR_TEST(downloads_edges_test)
#include "test_downloads_edges.moc"
