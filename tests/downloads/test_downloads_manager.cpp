#include "app/logs/journal.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "app/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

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

    // Starts the installer download and waits for its end; the file of finished.
    QString fetch(downloads::manager& manager, const QUrl& url, QUuid& id)
    {
        QSignalSpy finished(&manager, &downloads::manager::finished);
        id = manager.start_download_installer(url);
        if (id.isNull() || !finished.wait(10000))
            return QStringLiteral("<not finished>");
        return finished.first().at(1).toString();
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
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

    void downloads_into_the_folder_and_moves()
    {
        downloads::manager* manager = downloads::manager::instance();
        const qint64 since = testsupport::last_journal_id();
        QUuid id;
        const QString file = fetch(*manager, file_url(setup_name), id);
        const QString expected = QDir(download_folder()).filePath(setup_name);
        QCOMPARE(file, expected);
        QCOMPARE(file_bytes(expected), fixture_bytes());

        const downloads::manager::meta_record record = manager->get_record(id);
        QCOMPARE(record.id, id);
        QCOMPARE(record.kind, 0);
        QCOMPARE(record.status, downloads::manager::record_status::finished);
        QCOMPARE(record.target, expected);
        QCOMPARE(record.bytes_downloaded, quint64(fixture_bytes().size()));
        const QList<logs::record> logged = testsupport::journal_records_since(since, logs::category::downloads);
        QVERIFY(!logged.isEmpty());
        QCOMPARE(logged.first().lines.first(), QStringLiteral("Added application update download %1 for \"%2\"")
                                                   .arg(id.toString(), file_url(setup_name).toString()));
        QCOMPARE(logged.first().function, QStringLiteral("start_download_installer"));

        // The same file again never overwrites the first one.
        QUuid second;
        QCOMPARE(fetch(*manager, file_url(setup_name), second),
                 QDir(download_folder()).filePath(QStringLiteral("velunar-setup-копия-1.exe")));

        // Moving a finished download: at once, to a free name, announced by updated.
        QSignalSpy updated(manager, &downloads::manager::updated);
        const QString wanted = folders->file(QStringLiteral("elsewhere/") + setup_name);
        QVERIFY(manager->move_after(id, wanted, true));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().toUuid(), id);
        QCOMPARE(manager->get_record(id).target, wanted);
        QCOMPARE(file_bytes(wanted), fixture_bytes());
        QVERIFY(!QFileInfo::exists(expected));
        // Moving it onto itself leaves it where it is.
        QVERIFY(manager->move_after(id, wanted, true));
        QCOMPARE(manager->get_record(id).target, wanted);

        // A move asked while the download runs happens at its end.
        QSignalSpy finished(manager, &downloads::manager::finished);
        const QUuid running = manager->start_download_installer(file_url(setup_name));
        const QString later = folders->file(QStringLiteral("later/setup.exe"));
        QVERIFY(manager->move_after(running, later, true));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(1).toString(), later);
        QCOMPARE(file_bytes(later), fixture_bytes());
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

    // Failed downloads leave no file behind: a cut installer must not look usable.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("limit");
        QTest::newRow("missing file (404)") << QStringLiteral("missing.exe") << downloads::manager::default_size_limit;
        QTest::newRow("larger than the limit") << setup_name << quint64(1000);
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(quint64, limit);
        downloads::manager manager(limit);
        QSignalSpy error(&manager, &downloads::manager::error);
        QUuid id;
        QCOMPARE(fetch(manager, file_url(name), id), QString());
        QCOMPARE(error.count(), 1);
        const downloads::manager::meta_record record = manager.get_record(id);
        QCOMPARE(record.status, downloads::manager::record_status::error);
        QCOMPARE(record.message, error.first().at(1).toString());
        QVERIFY(!QFileInfo::exists(record.target));
        QVERIFY(manager.move_after(id, folders->file(QStringLiteral("never.exe")), true));
        QVERIFY(!QFileInfo::exists(folders->file(QStringLiteral("never.exe"))));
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

    // The file name comes from the address's last segment and always stays inside the folder.
    void file_names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name"); // empty: "download_" and the id
        QTest::newRow("plain") << QStringLiteral("/files/setup-2.3.9.exe") << QStringLiteral("setup-2.3.9.exe");
        QTest::newRow("encoded separators") << QStringLiteral("/files/..%2F..%2Fevil.exe") << QStringLiteral("evil.exe");
        QTest::newRow("backslash") << QStringLiteral("/files/a%5C..%5Cb.exe") << QStringLiteral("a_.._b.exe");
        QTest::newRow("dot-dot") << QStringLiteral("/files/%2E%2E") << QString();
        QTest::newRow("hidden") << QStringLiteral("/files/.profile") << QStringLiteral("profile");
        QTest::newRow("no name") << QStringLiteral("/files/") << QString();
        QTest::newRow("control character") << QStringLiteral("/files/a%0Ab.exe") << QStringLiteral("ab.exe");
    }

    void file_names()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        downloads::manager manager;
        QUrl url = server.base_url();
        url.setPath(path, QUrl::TolerantMode);
        const QUuid id = manager.start_download_installer(url);
        QVERIFY(!id.isNull());
        const QFileInfo target(manager.get_record(id).target);
        QCOMPARE(target.absolutePath(), QFileInfo(download_folder()).absoluteFilePath());
        const QString expected =
            name.isEmpty() ? QStringLiteral("download_%1").arg(QString::fromLatin1(id.toByteArray(QUuid::Id128))) : name;
        QCOMPARE(target.fileName(), expected);
        QSignalSpy finished(&manager, &downloads::manager::finished);
        QVERIFY(finished.wait(10000));
    }
};

VELUNAR_TEST(downloads_manager_test)
#include "test_downloads_manager.moc"
