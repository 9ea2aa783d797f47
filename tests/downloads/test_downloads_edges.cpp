// Downloads at the edges of the disk and the network, against the test server: the
// download folder removed while a clip comes, a reply cut short of its length, a
// reply of several GiB sent as fast as loopback takes it while the GUI thread is
// timed, a clip moved from the temporary folder to a download folder on another,
// too small file system, answers to a clip's address that are no clip, and clips
// that come without a length. Each ends in "Ошибка: <reason>" or in a whole file at
// its final name, never in "Готово" for less.
#include "downloads/file_writer.h"
#include "downloads/manager.h"
#include "downloads/model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/demo_clip.h"
#include "support/gui_gap_meter.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

#include <QtCore/QScopeGuard>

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

    // A clip of the camera "Вход" from path, wanted in folder; its end.
    static QUuid fetch_clip(downloads::manager& manager, const QUrl& url, const QString& wanted)
    {
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(url, QString(), false, true, false);
        if (id.isNull() || !manager.set_metainfo(id, clip_info(QStringLiteral("Вход"))) || !manager.move_after(id, wanted, false)
            || !finished.wait(testsupport::event_deadline_ms))
            return QUuid();
        return id;
    }

    // The files in folder, hidden ones too.
    static QStringList files_in(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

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
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(size).content_type(QStringLiteral("video/mp4")).drip(50000, 50)));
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

    // A clip of 5 617 409 bytes comes whole into the temporary folder and is then
    // moved to the download folder on another file system (a small tmpfs) that lacks
    // a few KB, or half, of its room. Never "Готово": the reason names the full
    // disk, nothing is left in the download folder (no cut copy under the clip's
    // name, nor under its working name), and the whole clip stays in the temporary
    // folder, from where, once there is room, the list moves it again.
    void move_to_a_full_disk_data()
    {
        QTest::addColumn<qint64>("short_by");
        QTest::newRow("a few KB short") << qint64(6000);
        QTest::newRow("half short") << qint64(5617409 / 2);
    }

    void move_to_a_full_disk()
    {
        QFETCH(qint64, short_by);
        constexpr qint64 size = 5617409;
        const QString tag = QString::number(short_by);
        const QString path = QStringLiteral("/files/full-%1.mp4").arg(tag);
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(size).content_type(QStringLiteral("video/mp4"))));
        const QString folder = folders.file(QStringLiteral("full-") + tag);
        // Room for the clip and 64 KiB, less a ballast file that leaves short_by too little.
        constexpr qint64 room = (size / 4096 + 17) * 4096;
        testsupport::small_tmpfs disk(folder, room, false);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1)").arg(disk.why_not())));
        const QString ballast = QDir(folder).filePath(QStringLiteral("ballast"));
        {
            QFile fill(ballast);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            QVERIFY(fill.write(QByteArray(int(room - size + short_by), 'b')) == room - size + short_by);
            QVERIFY(fill.flush());
        }
        set_download(folder, true);
        const auto restore = qScopeGuard([this] { set_download(folders.file(QStringLiteral("after")), false); });
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Вход-1712-170533-60m.mp4"));

        downloads::manager manager;
        const QUuid id = fetch_clip(manager, address(path), wanted);
        QVERIFY(!id.isNull());
        const downloads::manager::meta_record failed = manager.get_record(id);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(outcome(failed, wanted, size)));
        QCOMPARE(failed.status, downloads::manager::record_status::error);
        QCOMPARE(outcome(failed, wanted, size), failed.message);
        QVERIFY2(failed.message.contains(QStringLiteral("Недостаточно места на диске")), qPrintable(failed.message));
        QCOMPARE(files_in(folder), QStringList{QStringLiteral("ballast")});
        QVERIFY(QFileInfo(failed.target).fileName().startsWith(QStringLiteral("vlnr.dl.")));
        QCOMPARE(file_size(failed.target), size);
        QVERIFY(manager.can_retry_move(id));

        // Room made: moved again, whole, and the temporary file gone.
        QVERIFY(QFile::remove(ballast));
        QSignalSpy finished(&manager, &downloads::manager::finished);
        QVERIFY(manager.retry_move(id));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(outcome(manager.get_record(id), wanted, size), QStringLiteral("whole"));
        QVERIFY(!QFileInfo::exists(failed.target));
        QCOMPARE(files_in(folder), QStringList{QFileInfo(wanted).fileName()});
    }

    // A clip's address answered 200 with what is no clip: a server's error page, a
    // JSON error, a page sent as "video/mp4". "Ошибка" with the server's words as
    // plain text, and no file under the clip's name or its working name.
    void answer_not_video_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("use_tmp");
        QTest::addColumn<QString>("expected");
        const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ошибка 500</title>"
                                "<style>h1 { color: red; }</style><script>var a = '<b>';</script></head>"
                                "<body><h1>Внутренняя ошибка сервера</h1>\n<p>Архив&nbsp;недоступен &amp; "
                                "<a href=\"/\">повторите</a> позже</p></body></html>";
        const QString words = QStringLiteral("Сервер прислал не видео: Ошибка 500 Внутренняя ошибка сервера Архив недоступен & "
                                             "повторите позже");
        QTest::newRow("HTML page") << page << QStringLiteral("text/html; charset=utf-8") << true << words;
        QTest::newRow("HTML page, download folder") << page << QStringLiteral("text/html") << false << words;
        QTest::newRow("JSON") << QByteArray("{\"Error\": \"Нет архива\"}") << QStringLiteral("application/json") << false
                              << QStringLiteral("Сервер прислал не видео: {\"Error\": \"Нет архива\"}");
        QTest::newRow("page sent as video") << page << QStringLiteral("video/mp4") << false << words;
        QTest::newRow("empty text") << QByteArray() << QStringLiteral("text/plain") << true
                                    << QStringLiteral("Сервер прислал не видео");
    }

    void answer_not_video()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        QFETCH(bool, use_tmp);
        QFETCH(QString, expected);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
        const QString path = QStringLiteral("/files/page-%1.mp4").arg(tag);
        QVERIFY(server.add_rule(testsupport::rule(path).body(body, type)));
        const QString folder = folders.file(QStringLiteral("page-") + tag);
        QVERIFY(QDir().mkpath(folder));
        set_download(folder, use_tmp);
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Вход-1712-170533-1m.mp4"));
        downloads::manager manager;
        const QUuid id = fetch_clip(manager, address(path), wanted);
        QVERIFY(!id.isNull());
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(outcome(record, wanted, body.size()), expected);
        QCOMPARE(state_shown(record), QStringLiteral("Ошибка: ") + expected);
        QCOMPARE(files_in(folder), QStringList());
        QVERIFY(!QFileInfo::exists(record.target));
    }

    // A clip of a real MP4 (made by ffmpeg) sent without a length, the end told only
    // by the closed connection: whole, it is "Готово" and plays to its end; cut after
    // 60 % of it, "Ошибка: Файл получен не полностью" and nothing under its name.
    void clip_without_length_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("use_tmp");
        QTest::newRow("whole") << false << true;
        QTest::newRow("whole, download folder") << false << false;
        QTest::newRow("cut") << true << true;
        QTest::newRow("cut, download folder") << true << false;
    }

    void clip_without_length()
    {
        QFETCH(bool, cut);
        QFETCH(bool, use_tmp);
        static testsupport::temp_dir data;
        static testsupport::test_server clips;
        static qint64 whole_size = 0;
        if (!clips.is_running()) {
            const QString made = data.file(QStringLiteral("files/clip.mp4"));
            QVERIFY(QDir().mkpath(data.file(QStringLiteral("files"))));
            QString output;
            QVERIFY2(testsupport::run_program(QStringLiteral("ffmpeg"),
                                              {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=s=320x240:r=25:d=10", "-c:v", "libx264", "-preset", "ultrafast",
                                               "-g", "25", "-pix_fmt", "yuv420p", "-movflags", "+faststart", made},
                                              &output),
                     qPrintable(output));
            QFile whole(made);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            const QByteArray bytes = whole.readAll();
            whole_size = bytes.size();
            QVERIFY(data.write(QStringLiteral("files/clip-cut.mp4"), bytes.left(bytes.size() * 6 / 10)));
            QVERIFY2(clips.start(data.path()), qPrintable(clips.error_text()));
        }
        const QString name = cut ? QStringLiteral("clip-cut.mp4") : QStringLiteral("clip.mp4");
        QVERIFY(clips.add_rule(testsupport::rule(QStringLiteral("/files/") + name).no_length()));
        const QString folder = folders.file(QStringLiteral("no-length-%1-%2").arg(cut).arg(use_tmp));
        QVERIFY(QDir().mkpath(folder));
        set_download(folder, use_tmp);
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Вход-1712-170533-1m.mp4"));
        downloads::manager manager;
        const QUuid id = fetch_clip(manager, clips.base_url().resolved(QUrl(QStringLiteral("/files/") + name)), wanted);
        QVERIFY(!id.isNull());
        const downloads::manager::meta_record record = manager.get_record(id);
        if (cut) {
            QCOMPARE(outcome(record, wanted, whole_size), QStringLiteral("Файл получен не полностью"));
            QCOMPARE(files_in(folder), QStringList());
            return;
        }
        QCOMPARE(outcome(record, wanted, whole_size), QStringLiteral("whole"));
        QCOMPARE(state_shown(record), QStringLiteral("Готово"));
        QString output;
        QVERIFY2(testsupport::run_program(QStringLiteral("ffmpeg"),
                                          {"-hide_banner", "-v", "error", "-xerror", "-i", wanted, "-f", "null", "-"}, &output)
                     && output.trimmed().isEmpty(),
                 qPrintable(output));
        QCOMPARE(files_in(folder), QStringList{QFileInfo(wanted).fileName()});
    }

    // Cancelled as its last share is told, once its last byte is on disk (a receiver
    // of progress at 100 %): it stays cancelled, nothing takes the clip's name and
    // the temporary file stays.
    void cancel_at_the_end()
    {
        const QString path = QStringLiteral("/files/cancel-at-end.mp4");
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(300000).content_type(QStringLiteral("video/mp4"))));
        const QString folder = folders.file(QStringLiteral("cancel-at-end"));
        QVERIFY(QDir().mkpath(folder));
        set_download(folder, true);
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Вход-1712-170533-1m.mp4"));
        downloads::manager manager;
        QSignalSpy error(&manager, &downloads::manager::error);
        const qint64 since = testsupport::last_journal_id();
        const QUuid id = manager.start_download(address(path), QString(), false, true, false);
        QVERIFY(manager.set_metainfo(id, clip_info(QStringLiteral("Вход"))));
        QVERIFY(manager.move_after(id, wanted, false));
        bool cancelled = false;
        connect(&manager, &downloads::manager::progress, this, [&](const QUuid& of, float share) {
            // The share told once the reply has ended: the last byte is on disk.
            if (of == id && share >= 100.0f && !cancelled && manager.get_record(id).finish_ts.isValid())
                cancelled = manager.cancel(id, false);
        });
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, testsupport::event_deadline_ms);
        // Whatever the writer was asked to do has had time to report.
        QTest::qWait(300);
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(record.status, downloads::manager::record_status::cancelled);
        QCOMPARE(files_in(folder), QStringList());
        QVERIFY(QFileInfo(record.target).fileName().startsWith(QStringLiteral("vlnr.dl.")));
        QCOMPARE(file_size(record.target), qint64(300000));
        QVERIFY(error.isEmpty());
        // Nor was a move begun for it.
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::downloads))
            QVERIFY2(!r.lines.join(QLatin1Char('\n')).startsWith(QStringLiteral("Moving")), qPrintable(r.lines.join(QLatin1Char(' '))));
        QVERIFY(QFile::remove(record.target));
    }

    // The writer's move across file systems stops when its download is reset meanwhile
    // (a cancel): nothing stays at the destination, neither under the wanted name nor
    // under the working one, the source stays whole, and nothing is told.
    void move_stops_when_cancelled()
    {
        constexpr qint64 size = 256 * 1024 * 1024;
        const QString folder = folders.file(QStringLiteral("move-stopped"));
        testsupport::small_tmpfs disk(folder, size + 16 * 1024 * 1024, false);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1)").arg(disk.why_not())));
        const QString from = folders.file(QStringLiteral("whole.bin"));
        {
            QFile source(from);
            QVERIFY(source.open(QIODevice::WriteOnly));
            const QByteArray piece(1024 * 1024, 'w');
            for (qint64 at = 0; at < size; at += piece.size())
                QCOMPARE(source.write(piece), qint64(piece.size()));
        }
        downloads::file_writer writer;
        QSignalSpy moved(&writer, &downloads::file_writer::moved);
        QSignalSpy failed(&writer, &downloads::file_writer::move_failed);
        const auto sink = std::make_shared<downloads::file_writer::sink>(QUuid::createUuid());
        const QString wanted = QDir(folder).filePath(QStringLiteral("clip.mp4"));
        writer.move(sink, from, wanted, wanted + QStringLiteral(".unfinished"), quint64(size));
        sink->generation += 1;
        QTRY_COMPARE_WITH_TIMEOUT(files_in(folder), QStringList(), testsupport::event_deadline_ms);
        QTest::qWait(500);
        QCOMPARE(files_in(folder), QStringList());
        QVERIFY(moved.isEmpty());
        QVERIFY(failed.isEmpty());
        QCOMPARE(file_size(from), size);
        QVERIFY(QFile::remove(from));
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
        ticks.close();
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
