#include "core/logs/journal.h"
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/manager.h"
#include "downloads/model.h"
#include "events/VPopupDownload.h"
#include "events/VPopupPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <cerrno>
#include <memory>

namespace {

const QString setup_name = QStringLiteral("velunar-setup.exe");

QByteArray fixture_bytes()
{
    QFile fixture(QStringLiteral(VELUNAR_TEST_DATA_DIR "/files/velunar-setup.exe"));
    return fixture.open(QIODevice::ReadOnly) ? fixture.readAll() : QByteArray();
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class downloads_manager_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    std::unique_ptr<testsupport::temp_dir> folders;

    QString download_folder() const { return folders->file(QStringLiteral("Загрузки")); }
    QUrl file_url(const QString& name) const { return server.base_url().resolved(QUrl(QStringLiteral("/files/") + name)); }
    QString working_name(const QUuid& id) const
    {
        return QStringLiteral("download_%1").arg(QString::fromLatin1(id.toByteArray(QUuid::Id128)));
    }

    // The user's download folder (the manager reads it at every start).
    void set_folder(const QString& path)
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.download.path = path;
        settings->set_user_settings(settings->current_account(), user);
    }

    // The user's download options (the manager copies them at every start).
    void set_options(bool use_suffix, bool use_tmp)
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.download.use_suffix = use_suffix;
        user.download.use_tmp = use_tmp;
        settings->set_user_settings(settings->current_account(), user);
    }

    // A clip of camera 1 of the main server, seconds long.
    static downloads::manager::metainfo clip_info(qint64 seconds)
    {
        downloads::manager::metainfo info;
        info.archive_date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        info.archive_duration = seconds;
        info.camera = common::camera::ident(QString(), 1);
        info.camera_name = QStringLiteral("Вход");
        return info;
    }

    // Starts the installer download and waits for its end; the file of finished.
    QString fetch(downloads::manager& manager, const QUrl& url, QUuid& id)
    {
        QSignalSpy finished(&manager, &downloads::manager::finished);
        id = manager.start_download_installer(url);
        if (id.isNull() || !finished.wait(testsupport::event_deadline_ms))
            return QStringLiteral("<not finished>");
        return finished.first().at(1).toString();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // Cut off after 4000 of 100000 bytes; slow to answer.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/part-way.mp4"))
                                    .body(QByteArray(4000, 'x'), QStringLiteral("video/mp4"))
                                    .content_length(100000)));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/slow.mp4")).delay(2000).body_size(100000)));
        folders = std::make_unique<testsupport::temp_dir>();

        // The signed-in user's download folder.
        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
        settings::user_settings user = settings->user_settings();
        user.download.path = download_folder();
        settings->set_user_settings(settings->current_account(), user);
        QCOMPARE(settings->user_settings().download.path, download_folder());
    }

    // Added, started and finished times come from the manager's clock.
    void record_times_come_from_the_clock()
    {
        utils::manual_clock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
        downloads::manager manager(downloads::manager::default_size_limit, &clock);
        QUuid id;
        QVERIFY(fetch(manager, file_url(setup_name), id) != QStringLiteral("<not finished>"));
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(record.added_ts, clock.now());
        QCOMPARE(record.start_ts, clock.now());
        QCOMPARE(record.finish_ts, clock.now());
        QVERIFY(QFile::remove(record.target));
    }

    // The installer as the update dialog fetches it: the working name in the download
    // folder, then the address's name through move_after(..., true).
    void downloads_into_the_folder_and_moves()
    {
        set_options(true, false);
        downloads::manager* manager = downloads::manager::instance();
        const qint64 since = testsupport::last_journal_id();
        QSignalSpy finished(manager, &downloads::manager::finished);
        const QUuid id = manager->start_download_installer(file_url(setup_name));
        QVERIFY(!id.isNull());
        const QString working = QDir(download_folder()).filePath(working_name(id) + QStringLiteral(".unfinished"));
        QCOMPARE(manager->get_record(id).target, working);
        QCOMPARE(manager->get_record(id).kind, 0);
        const settings::user_settings::download_ options = settings::manager::instance()->user_settings().download;
        QVERIFY(manager->move_after(id, options.file_path(manager->get_record(id).target), true));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QString expected = QDir(download_folder()).filePath(setup_name);
        QCOMPARE(finished.first().at(1).toString(), expected);
        QCOMPARE(file_bytes(expected), fixture_bytes());
        QVERIFY(!QFileInfo::exists(working));

        const downloads::manager::meta_record record = manager->get_record(id);
        QCOMPARE(record.id, id);
        QCOMPARE(record.status, downloads::manager::record_status::finished);
        QCOMPARE(record.target, expected);
        QCOMPARE(record.name, setup_name);
        QCOMPARE(record.bytes_downloaded, quint64(fixture_bytes().size()));
        const QList<logs::record> logged = testsupport::journal_records_since(since, logs::category::downloads);
        QVERIFY(!logged.isEmpty());
        QCOMPARE(logged.first().lines.first(), QStringLiteral("Added application update download %1 for \"%2\"")
                                                   .arg(id.toString(), file_url(setup_name).toString()));
        QCOMPARE(logged.first().function, QStringLiteral("start_download_installer"));

        // The same file again never overwrites the first one.
        finished.clear();
        const QUuid second = manager->start_download_installer(file_url(setup_name));
        QVERIFY(manager->move_after(second, options.file_path(manager->get_record(second).target), true));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(finished.first().at(1).toString(), QDir(download_folder()).filePath(QStringLiteral("velunar-setup-копия-1.exe")));

        // Moving a finished download: at once, to a free name, announced by updated.
        QSignalSpy updated(manager, &downloads::manager::updated);
        const QString wanted = folders->file(QStringLiteral("elsewhere/") + setup_name);
        QVERIFY(manager->move_after(id, wanted, false));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().toUuid(), id);
        QCOMPARE(manager->get_record(id).target, wanted);
        QCOMPARE(file_bytes(wanted), fixture_bytes());
        QVERIFY(!QFileInfo::exists(expected));
        // Moving it onto itself leaves it where it is.
        QVERIFY(manager->move_after(id, wanted, false));
        QCOMPARE(manager->get_record(id).target, wanted);
    }

    // Working names in the download folder and how they end.
    void working_names()
    {
        set_options(true, false);
        downloads::manager manager;
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(file_url(setup_name), QString(), false, true, false);
        const QString plain = QDir(download_folder()).filePath(working_name(id));
        QCOMPARE(manager.get_record(id).target, plain + QStringLiteral(".unfinished"));
        QVERIFY(QRegularExpression(QStringLiteral("^download_[0-9a-f]{32}$")).match(working_name(id)).hasMatch());
        // The final name is taken meanwhile: the suffix goes, a copy name comes.
        QVERIFY(testsupport::temp_dir().is_valid());
        QFile taken(plain);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QString copy = plain + QStringLiteral("-копия-1");
        QCOMPARE(finished.first().at(1).toString(), copy);
        QCOMPARE(manager.get_record(id).target, copy);
        QCOMPARE(file_bytes(copy), fixture_bytes());

        // A clip wanted at an existing name ends under the first free copy name, and
        // finished names where the file really is.
        const QString wanted = QDir(download_folder()).filePath(QStringLiteral("clip.mp4"));
        QFile existing(wanted);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        finished.clear();
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/copy-name.mp4"))
                                    .body_size(100000)
                                    .content_type(QStringLiteral("video/mp4"))));
        const QUuid clip = manager.start_download(file_url(QStringLiteral("copy-name.mp4")), QString(), false, true, false);
        QVERIFY(manager.set_metainfo(clip, clip_info(60)));
        QVERIFY(manager.move_after(clip, wanted, false));
        // Moved at once, writing on under the working name.
        QCOMPARE(manager.get_record(clip).target, wanted + QStringLiteral(".unfinished"));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QString clip_copy = QDir(download_folder()).filePath(QStringLiteral("clip-копия-1.mp4"));
        QCOMPARE(finished.first().at(1).toString(), clip_copy);
        QCOMPARE(manager.get_record(clip).target, clip_copy);
        QCOMPARE(QFileInfo(clip_copy).size(), qint64(100000));
        QVERIFY(file_bytes(wanted).isEmpty());

        // With temporary files, a download never moved stays under its temporary name.
        set_options(true, true);
        finished.clear();
        const QUuid temporary = manager.start_download(file_url(setup_name), QString(), false, true, false);
        const QString tmp = manager.get_record(temporary).target;
        QVERIFY(QFileInfo(tmp).fileName().startsWith(QStringLiteral("vlnr.dl.")));
        QCOMPARE(QFileInfo(tmp).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(finished.first().at(1).toString(), tmp);
        QCOMPARE(file_bytes(tmp), fixture_bytes());
        QVERIFY(QFile::remove(tmp));
        set_options(true, false);
    }

    // The server prepares a clip (HTTP 423): asked again after the pause, up to five
    // times its length in seconds.
    void restarts_while_a_clip_is_prepared()
    {
        set_options(true, false);
        utils::manual_clock clock;
        downloads::manager manager(downloads::manager::default_size_limit, &clock);
        const QString path = QStringLiteral("/files/") + setup_name;
        QVERIFY(server.clear_requests());
        QVERIFY(server.add_rule(testsupport::rule(path).status(423).count(2)));
        const qint64 since = testsupport::last_journal_id();
        QSignalSpy waiting(&manager, &downloads::manager::waiting);
        QSignalSpy finished(&manager, &downloads::manager::finished);
        QSignalSpy overall(&manager, &downloads::manager::global_status);
        QSignalSpy progress(&manager, &downloads::manager::progress);
        const QUuid id = manager.start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(manager.set_metainfo(id, clip_info(60)));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QVERIFY(waiting.wait(testsupport::event_deadline_ms));
            QCOMPARE(waiting.count(), attempt);
            QCOMPARE(waiting.last().at(1).toString(), QStringLiteral("Подготовка видео"));
            QCOMPARE(manager.get_record(id).status, downloads::manager::record_status::restarting);
            QCOMPARE(clock.next_due_in(), qint64(downloads::manager::default_restart_delay_ms));
            clock.advance(downloads::manager::default_restart_delay_ms);
        }
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(finished.first().at(1).toString(), QDir(download_folder()).filePath(working_name(id)));
        QCOMPARE(file_bytes(manager.get_record(id).target), fixture_bytes());
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(overall.last().first().value<downloads::manager::record_status>(), downloads::manager::record_status::finished);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toFloat(), 100.0f);
        QStringList lines;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::downloads))
            lines += r.lines;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QVERIFY(lines.contains(QStringLiteral("Restarting download %1 for \"%2\" (attempt %3/300)")
                                       .arg(id.toString(), file_url(setup_name).toString())
                                       .arg(attempt)));
        }

        // Not a clip: a 423 fails at once.
        QVERIFY(server.add_rule(testsupport::rule(path).status(423)));
        QSignalSpy error(&manager, &downloads::manager::error);
        const QUuid plain = manager.start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(error.wait(testsupport::event_deadline_ms));
        QCOMPARE(manager.get_record(plain).status, downloads::manager::record_status::error);
        QCOMPARE(overall.last().first().value<downloads::manager::record_status>(), downloads::manager::record_status::error);
        QCOMPARE(waiting.count(), 2);

        // Cancelled while the restart waits: no further request.
        QVERIFY(server.add_rule(testsupport::rule(path).status(423)));
        QVERIFY(server.clear_requests());
        waiting.clear();
        const QUuid cancelled = manager.start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(manager.set_metainfo(cancelled, clip_info(60)));
        QVERIFY(waiting.wait(testsupport::event_deadline_ms));
        QVERIFY(manager.cancel(cancelled, false));
        clock.advance(downloads::manager::default_restart_delay_ms);
        // A restart would go out before this later download.
        QUuid probe;
        QVERIFY(fetch(manager, file_url(setup_name), probe) != QStringLiteral("<not finished>"));
        const QList<testsupport::logged_request> sent = server.requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(manager.get_record(cancelled).status, downloads::manager::record_status::cancelled);
    }

    void unknown_ids()
    {
        downloads::manager manager;
        const QUuid unknown = QUuid::createUuid();
        QVERIFY(manager.get_record(unknown).id.isNull());
        QVERIFY(manager.get_record(QUuid()).id.isNull());

        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!manager.move_after(unknown, folders->file(QStringLiteral("x.exe")), true));
        const QList<logs::record> logged = testsupport::journal_records_since(since, logs::category::downloads);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().level, logs::message_level::warning);
        QCOMPARE(logged.first().function, QStringLiteral("move_after"));
        QCOMPARE(logged.first().lines.first(), QStringLiteral("Target %1 record not found").arg(unknown.toString()));
    }

    // A failed download: nothing written; error, then finished without a file. A
    // temporary file is deleted; an installer cut at the size limit too.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<bool>("use_tmp");
        QTest::addColumn<bool>("file_stays");
        QTest::newRow("404, download folder") << QStringLiteral("missing.exe") << downloads::manager::default_size_limit << false << true;
        QTest::newRow("404, temporary file") << QStringLiteral("missing.exe") << downloads::manager::default_size_limit << true << false;
        QTest::newRow("larger than the limit") << setup_name << quint64(1000) << false << false;
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(quint64, limit);
        QFETCH(bool, use_tmp);
        QFETCH(bool, file_stays);
        set_options(true, use_tmp);
        downloads::manager manager(limit);
        QSignalSpy error(&manager, &downloads::manager::error);
        QSignalSpy progress(&manager, &downloads::manager::progress);
        QUuid id;
        QCOMPARE(fetch(manager, file_url(name), id), QString());
        QCOMPARE(error.count(), 1);
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(record.status, downloads::manager::record_status::error);
        if (limit == downloads::manager::default_size_limit) {
            QVERIFY(error.first().at(1).toString().startsWith(QStringLiteral("Download failed for %1: ").arg(id.toString())));
            QCOMPARE(progress.count(), 0);
        }
        QCOMPARE(QFileInfo::exists(record.target), file_stays);
        if (file_stays)
            QVERIFY(file_bytes(record.target).isEmpty());
        QVERIFY(manager.move_after(id, folders->file(QStringLiteral("never.exe")), true));
        QVERIFY(!QFileInfo::exists(folders->file(QStringLiteral("never.exe"))));
        set_options(true, false);
    }

    // A disk that refuses the file: the download ends in error with the reason in
    // the list and in its popup, which offers no file; nothing is left under the
    // wanted name nor half written beside it. A folder that is read-only refuses the
    // file at the start: nothing is added and the caller is told why. The short
    // write is a file size limit of this process; a full disk and a read-only folder
    // are a small tmpfs, where mounting one is allowed.
    void disk_failures_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<bool>("use_suffix");
        QTest::addColumn<bool>("use_tmp");
        QTest::addColumn<QString>("reason");
        const QString too_large = qt_error_string(EFBIG);
        QTest::newRow("short write, download folder") << "short" << true << false << too_large;
        QTest::newRow("short write, no suffix") << "short" << false << false << too_large;
        QTest::newRow("short write, temporary file") << "short" << true << true << too_large;
        QTest::newRow("full disk") << "full" << true << false << QStringLiteral("Недостаточно места на диске");
        QTest::newRow("full disk, no suffix") << "full" << false << false << QStringLiteral("Недостаточно места на диске");
        QTest::newRow("read-only folder") << "read-only" << true << false << QStringLiteral("Папка недоступна для записи");
    }

    void disk_failures()
    {
        QFETCH(QString, disk);
        QFETCH(bool, use_suffix);
        QFETCH(bool, use_tmp);
        QFETCH(QString, reason);
        set_options(use_suffix, use_tmp);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
        const QString path = QStringLiteral("/files/disk-%1.bin").arg(tag);
        QVERIFY(server.add_rule(testsupport::rule(path).body_size(8000000).content_type(QStringLiteral("video/mp4"))));
        QString folder = folders->file(QStringLiteral("disk-") + tag);
        std::unique_ptr<testsupport::small_tmpfs> mounted;
        if (disk != QLatin1String("short")) {
            mounted = std::make_unique<testsupport::small_tmpfs>(folder, 1 << 20, disk == QLatin1String("read-only"));
            if (!mounted->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1)").arg(mounted->why_not())));
        }
        set_folder(folder);
        const auto restore = qScopeGuard([this] {
            set_folder(download_folder());
            set_options(true, false);
        });
        const QString wanted = QDir(folder).filePath(QStringLiteral("video-Парковка-1712-170533-1m.mp4"));
        downloads::manager manager;
        const int listed = manager.records().size();
        models::downloads list;
        VPopupPanel panel(nullptr, nullptr, &manager);
        QSignalSpy error(&manager, &downloads::manager::error);
        QSignalSpy finished(&manager, &downloads::manager::finished);
        QUuid id;
        {
            // Files of this process stop growing at 1 MiB, as they do on the full disk.
            std::unique_ptr<testsupport::file_size_limit> limit;
            if (disk == QLatin1String("short"))
                limit = std::make_unique<testsupport::file_size_limit>(1 << 20);
            id = manager.start_download(server.base_url().resolved(QUrl(path)), QString(), false, true, false);
            if (disk == QLatin1String("read-only")) {
                QVERIFY(id.isNull());
                QCOMPARE(manager.start_failure(), reason);
                QCOMPARE(manager.records().size(), listed);
                QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
                return;
            }
            QVERIFY(!id.isNull());
            QVERIFY(manager.set_metainfo(id, clip_info(60)));
            QVERIFY(manager.move_after(id, wanted, false));
            QVERIFY(finished.wait(testsupport::event_deadline_ms));
        }
        QCOMPARE(finished.first().at(1).toString(), QString());
        QCOMPARE(error.count(), 1);
        QVERIFY2(error.first().at(1).toString().contains(QStringLiteral("cannot write")),
                 qPrintable(error.first().at(1).toString()));
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(record.status, downloads::manager::record_status::error);
        QCOMPARE(record.message, reason);
        QVERIFY(!QFileInfo::exists(wanted));
        QVERIFY(!QFileInfo::exists(wanted + QStringLiteral(".unfinished")));
        QVERIFY(!QFileInfo::exists(record.target));

        // The list: the state with its reason, and a file column that says there is none.
        QVERIFY(list.add({record}));
        QCOMPARE(list.index(0, 5).data().toString(), QStringLiteral("Ошибка: ") + reason);
        QCOMPARE(list.index(0, 3).data().toString(), QStringLiteral("Файл не скачан: ошибка загрузки"));

        // The popup: the reason in full, no file to open or to show.
        VPopupDownload* popup = panel.download_popup(id);
        QVERIFY(popup);
        const auto* told = popup->findChild<QLabel*>(QStringLiteral("reason"));
        QVERIFY(told);
        QCOMPARE(told->text(), reason);
        QVERIFY(told->isVisibleTo(popup));
        QVERIFY(told->height() >= told->heightForWidth(told->width()));
        QVERIFY(!popup->findChild<QToolButton*>(QStringLiteral("open_btn"))->isEnabled());
        QVERIFY(!popup->findChild<QToolButton*>(QStringLiteral("open_folder_btn"))->isEnabled());
    }

    // Each download comes back after a restart as it ended, with the reason of a
    // failure: its end is stored under a key of its own, which older versions
    // ignore, and the keys they read are written as before. A list of such a version
    // (without the key) still loads, whole downloads finished and the rest cancelled.
    void outcomes_after_reload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("older_status");
        const int finished = int(downloads::manager::record_status::finished);
        const int error = int(downloads::manager::record_status::error);
        const int cancelled = int(downloads::manager::record_status::cancelled);
        QTest::newRow("finished whole") << QStringLiteral("/files/") + setup_name << false << finished
                                        << QStringLiteral("Готово") << QString() << finished;
        QTest::newRow("failed at 0 of 0") << QStringLiteral("/files/missing.mp4") << false << error
                                          << QStringLiteral("Ошибка: Сервер ответил: 404 Not Found")
                                          << QStringLiteral("Файл не скачан: ошибка загрузки") << cancelled;
        QTest::newRow("failed part-way") << QStringLiteral("/files/part-way.mp4") << false << error
                                         << QStringLiteral("Ошибка: Ошибка сети: ") << QStringLiteral("Файл не скачан: ошибка загрузки")
                                         << cancelled;
        QTest::newRow("cancelled") << QStringLiteral("/files/slow.mp4") << true << cancelled << QStringLiteral("Отменено")
                                   << QStringLiteral("Файл не скачан: загрузка отменена") << cancelled;
    }

    void outcomes_after_reload()
    {
        QFETCH(QString, path);
        QFETCH(bool, cancel);
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(QString, file);
        QFETCH(int, older_status);
        set_options(true, false);
        auto manager = std::make_unique<downloads::manager>();
        QVERIFY(manager->clear());
        QSignalSpy finished(manager.get(), &downloads::manager::finished);
        const QUuid id = manager->start_download(server.base_url().resolved(QUrl(path)), QString(), false, true, false);
        QVERIFY(manager->set_metainfo(id, clip_info(60)));
        if (cancel)
            QVERIFY(manager->cancel(id, false));
        else
            QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const downloads::manager::meta_record ended = manager->get_record(id);
        QCOMPARE(int(ended.status), status);
        manager.reset();

        // The keys older versions read are all there, and only one is new.
        const QList<settings::download> stored = settings::manager::instance()->user_settings().download.list;
        QCOMPARE(stored.size(), 1);
        QJsonObject written = stored.first().write();
        QCOMPARE(written.keys(), (QStringList{QStringLiteral("added_ts"), QStringLiteral("bytes_downloaded"),
                                              QStringLiteral("bytes_total"), QStringLiteral("finish_ts"),
                                              QStringLiteral("metainfo"), QStringLiteral("outcome"),
                                              QStringLiteral("source"), QStringLiteral("start_ts"), QStringLiteral("target")}));
        QCOMPARE(written.value(QStringLiteral("bytes_downloaded")).toDouble(), double(ended.bytes_downloaded));
        QCOMPARE(written.value(QStringLiteral("bytes_total")).toDouble(), double(ended.bytes_total));

        const auto reloaded_record = [](downloads::manager& reloaded) {
            return reloaded.records().size() == 1 ? reloaded.get_record(reloaded.records().first())
                                                  : downloads::manager::meta_record();
        };
        {
            downloads::manager reloaded;
            const downloads::manager::meta_record back = reloaded_record(reloaded);
            QCOMPARE(int(back.status), status);
            QCOMPARE(back.message, ended.message);
            QCOMPARE(back.failure, ended.failure);
            QCOMPARE(back.target, ended.target);
            models::downloads list;
            QVERIFY(list.add({back}));
            const QString state_shown = list.index(0, 5).data().toString();
            QVERIFY2(state_shown == state || (state.endsWith(QStringLiteral(": ")) && state_shown.startsWith(state)
                                              && state_shown.size() > state.size()),
                     qPrintable(state_shown));
            QCOMPARE(list.index(0, 3).data().toString(), file.isEmpty() ? QFileInfo(back.target).fileName() : file);
        }

        // The same list as an older version wrote it.
        written.remove(QStringLiteral("outcome"));
        settings::download older;
        older.read(written);
        QVERIFY(!older.outcome.is_known());
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        user.download.list = {older};
        settings->set_user_settings(settings->current_account(), user);
        {
            downloads::manager reloaded;
            QCOMPARE(int(reloaded_record(reloaded).status), older_status);
            QVERIFY(reloaded.clear());
        }
        if (ended.status == downloads::manager::record_status::finished)
            QVERIFY(QFile::remove(ended.target));
    }

    // A download cut off half way stays under its working name, whatever the suffix
    // setting; a complete one takes the wanted name only at its end.
    void cut_off_keeps_the_working_name_data()
    {
        QTest::addColumn<bool>("use_suffix");
        QTest::newRow("suffix on") << true;
        QTest::newRow("suffix off") << false;
    }

    void cut_off_keeps_the_working_name()
    {
        QFETCH(bool, use_suffix);
        set_options(use_suffix, false);
        const QString path = QStringLiteral("/files/cut-%1.bin").arg(use_suffix);
        QVERIFY(server.add_rule(testsupport::rule(path)
                                    .body(QByteArray(4000, 'x'), QStringLiteral("application/octet-stream"))
                                    .content_length(100000)));
        const QString wanted = folders->file(QStringLiteral("cut/clip-%1.mp4").arg(use_suffix));
        downloads::manager manager;
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(server.base_url().resolved(QUrl(path)), QString(), false, true, false);
        QVERIFY(manager.move_after(id, wanted, false));
        QCOMPARE(manager.get_record(id).target, wanted + QStringLiteral(".unfinished"));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(finished.first().at(1).toString(), QString());
        QCOMPARE(manager.get_record(id).status, downloads::manager::record_status::error);
        QVERIFY(!QFileInfo::exists(wanted));
        QCOMPARE(manager.get_record(id).target, wanted + QStringLiteral(".unfinished"));

        // The whole file: moved into place at its end.
        finished.clear();
        const QString whole = folders->file(QStringLiteral("cut/whole-%1.exe").arg(use_suffix));
        const QUuid done = manager.start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(manager.move_after(done, whole, false));
        QCOMPARE(manager.get_record(done).target, whole + QStringLiteral(".unfinished"));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(manager.get_record(done).target, whole);
        QCOMPARE(file_bytes(whole), fixture_bytes());
        QVERIFY(!QFileInfo::exists(whole + QStringLiteral(".unfinished")));
        set_options(true, false);
    }

    void refuses_other_schemes()
    {
        downloads::manager manager;
        QSignalSpy added(&manager, &downloads::manager::added);
        for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x.exe"),
                                   QStringLiteral("not a url")})
            QVERIFY(manager.start_download_installer(QUrl(url)).isNull());
        QCOMPARE(added.count(), 0);
    }

    // Names from the server (Content-Disposition, else the address) always land
    // inside the download folder.
    void file_names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("name"); // empty: the working name stays
        const QString file = QStringLiteral("/files/") + setup_name;
        QTest::newRow("plain") << QStringLiteral("/files/setup-2.3.9.exe") << QString() << QStringLiteral("setup-2.3.9.exe");
        QTest::newRow("filename* over filename")
            << file << QStringLiteral("attachment; filename=\"a.exe\"; filename*=UTF-8''%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE.mp4")
            << QStringLiteral("видео.mp4");
        QTest::newRow("encoded separators in filename*")
            << file << QStringLiteral("attachment; filename*=UTF-8''..%2F..%2Fevil.sh") << QStringLiteral("evil.sh");
        QTest::newRow("absolute filename") << file << QStringLiteral("attachment; filename=\"/tmp/x\"") << QStringLiteral("x");
        QTest::newRow("dot-dot address") << QStringLiteral("/files/%2E%2E") << QString() << QString();
        QTest::newRow("only dots") << file << QStringLiteral("attachment; filename=\"..\"") << QString();
        QTest::newRow("hidden") << QStringLiteral("/files/.profile") << QString() << QStringLiteral("profile");
    }

    void file_names()
    {
        QFETCH(QString, path);
        QFETCH(QString, disposition);
        QFETCH(QString, name);
        set_options(true, false);
        if (!disposition.isEmpty())
            QVERIFY(server.add_rule(testsupport::rule(path).header(QStringLiteral("Content-Disposition"), disposition)));
        else // any address answers
            QVERIFY(server.add_rule(testsupport::rule(QUrl::fromPercentEncoding(path.toUtf8())).body("data", QStringLiteral("text/plain"))));
        downloads::manager manager;
        QUrl url = server.base_url();
        url.setPath(path, QUrl::TolerantMode);
        QSignalSpy finished(&manager, &downloads::manager::finished);
        const QUuid id = manager.start_download(url, QString(), true, true, true);
        QVERIFY(!id.isNull());
        const QString working = QDir(download_folder()).filePath(working_name(id) + QStringLiteral(".unfinished"));
        // The web view's file link: the server's name inside the download folder.
        QVERIFY(manager.move_after(id, working, true));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QFileInfo target(manager.get_record(id).target);
        QCOMPARE(target.absolutePath(), QFileInfo(download_folder()).absoluteFilePath());
        if (!name.isEmpty()) {
            QCOMPARE(target.fileName(), name);
            QVERIFY(QFile::remove(target.absoluteFilePath()));
        } else {
            QVERIFY(target.fileName().startsWith(working_name(id)));
        }
    }

    // The session cookie goes to the main server's own address only.
    void session_cookie()
    {
        testsupport::test_server other;
        QVERIFY2(other.start(), qPrintable(other.error_text()));
        QString failure;
        if (!db::servers::instance()->find(QString())) {
            QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                                  QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                     qPrintable(failure));
        }
        const QString sid = db::servers::instance()->find(QString())->api()->getSessionID();
        QVERIFY(!sid.isEmpty());
        set_options(true, true);
        downloads::manager manager;
        QVERIFY(server.clear_requests());
        QVERIFY(other.clear_requests());
        const auto fetch_one = [&manager](const QUrl& url) {
            QSignalSpy finished(&manager, &downloads::manager::finished);
            const QUuid id = manager.start_download(url, QString(), true, true, true);
            const bool done = !id.isNull() && finished.wait(testsupport::event_deadline_ms);
            QFile::remove(manager.get_record(id).target);
            return done;
        };
        const auto cookie_of = [](const testsupport::logged_request& request) {
            for (const auto& header : request.headers) {
                if (header.first.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
                    return header.second;
            }
            return QString();
        };
        const QUrl elsewhere = other.base_url().resolved(QUrl(QStringLiteral("/files/") + setup_name));
        // Directly to another port of the same host.
        QVERIFY(fetch_one(elsewhere));
        // The server's own port.
        QVERIFY(fetch_one(file_url(setup_name)));
        // Through a redirect from the server to the other port.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/files/moved.exe")).redirect(elsewhere)));
        QVERIFY(fetch_one(file_url(QStringLiteral("moved.exe"))));
        // After the first got it.
        QVERIFY(fetch_one(elsewhere));

        const QList<testsupport::logged_request> own = server.requests();
        QCOMPARE(own.size(), 2);
        QCOMPARE(cookie_of(own.at(0)), QStringLiteral("PHPSESSIDVLNR=") + sid);
        QCOMPARE(cookie_of(own.at(1)), QStringLiteral("PHPSESSIDVLNR=") + sid);
        const QList<testsupport::logged_request> others = other.requests();
        QCOMPARE(others.size(), 3);
        for (int i = 0; i < others.size(); ++i)
            QVERIFY2(cookie_of(others.at(i)).isEmpty(), qPrintable(QString::number(i)));
        set_options(true, false);
    }

    // The stored list: a clip's description without its address; on loading, whole
    // downloads are finished and the rest cancelled.
    void stored_list()
    {
        set_options(true, false);
        auto manager = std::make_unique<downloads::manager>();
        manager->clear();
        QSignalSpy finished(manager.get(), &downloads::manager::finished);
        const QUuid clip = manager->start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(manager->set_metainfo(clip, clip_info(60)));
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        const QUuid plain = manager->start_download(file_url(setup_name), QString(), false, true, false);
        QVERIFY(manager->cancel(plain, false));
        QCOMPARE(manager->get_record(plain).status, downloads::manager::record_status::cancelled);

        const QList<settings::download> list = settings::manager::instance()->user_settings().download.list;
        QCOMPARE(list.size(), 2);
        const QJsonObject stored = list.at(manager->records().indexOf(clip)).write();
        for (const QString& key : {QStringLiteral("bytes_downloaded"), QStringLiteral("bytes_total"), QStringLiteral("added_ts"),
                                   QStringLiteral("start_ts"), QStringLiteral("finish_ts"), QStringLiteral("source"),
                                   QStringLiteral("target"), QStringLiteral("metainfo")})
            QVERIFY2(stored.contains(key), qPrintable(key));
        QCOMPARE(stored.value(QStringLiteral("source")).toString(), QString());
        QCOMPARE(stored.value(QStringLiteral("metainfo")).toObject().value(QStringLiteral("camera_name")).toString(),
                 QStringLiteral("Вход"));
        const QString clip_target = manager->get_record(clip).target;
        manager.reset();

        // One more stored download without a target is skipped.
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        settings::download empty;
        empty.source = file_url(setup_name);
        user.download.list.append(empty);
        settings->set_user_settings(settings->current_account(), user);

        downloads::manager reloaded;
        QCOMPARE(reloaded.records().size(), 2);
        int finished_count = 0;
        int cancelled_count = 0;
        for (const QUuid& id : reloaded.records()) {
            const downloads::manager::meta_record r = reloaded.get_record(id);
            QVERIFY(r.hide_source || !r.source.isEmpty());
            if (r.target == clip_target) {
                QCOMPARE(r.status, downloads::manager::record_status::finished);
                QVERIFY(r.is_clip());
                QCOMPARE(r.metainfo.archive_duration, qint64(60));
                ++finished_count;
            } else {
                QCOMPARE(r.status, downloads::manager::record_status::cancelled);
                ++cancelled_count;
            }
        }
        QCOMPARE(finished_count, 1);
        QCOMPARE(cancelled_count, 1);
        QVERIFY(reloaded.clear());
        QVERIFY(reloaded.records().isEmpty());
        QVERIFY(settings::manager::instance()->user_settings().download.list.isEmpty());
    }

    void names_in_folder_data()
    {
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("name"); // empty: the previous path
        QTest::newRow("plain") << QStringLiteral("clip.mp4") << QStringLiteral("clip.mp4");
        QTest::newRow("relative way out") << QStringLiteral("../../evil.sh") << QStringLiteral("evil.sh");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\evil.bat") << QStringLiteral("evil.bat");
        QTest::newRow("trailing separator") << QStringLiteral("a/b/") << QStringLiteral("b");
        QTest::newRow("dot-dot") << QStringLiteral("..") << QString();
        QTest::newRow("dot") << QStringLiteral("a/.") << QString();
        QTest::newRow("forbidden characters") << QStringLiteral("a:b*c?.mp4") << QStringLiteral("abc.mp4");
        QTest::newRow("control character") << QStringLiteral("a\nb.exe") << QStringLiteral("ab.exe");
        QTest::newRow("nothing left") << QStringLiteral("***") << QString();
    }

    void names_in_folder()
    {
        QFETCH(QString, announced);
        QFETCH(QString, name);
        const QString previous = folders->file(QStringLiteral("previous.bin"));
        const QString result = downloads::manager::path_in_folder(folders->path(), announced, previous);
        QCOMPARE(result, name.isEmpty() ? previous : QDir::toNativeSeparators(QDir(folders->path()).filePath(name)));
    }

    void status_texts()
    {
        QCOMPARE(downloads::manager::status_text(downloads::manager::record_status::restarting, true),
                 QStringLiteral("Перезапуск загрузки"));
        QCOMPARE(downloads::manager::status_text(downloads::manager::record_status::downloading, false),
                 QStringLiteral("Загрузка"));
        QCOMPARE(downloads::manager::status_text(downloads::manager::record_status(6), true), QString());
    }
};

VELUNAR_TEST(downloads_manager_test)
#include "test_downloads_manager.moc"
