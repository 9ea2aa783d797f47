#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/VDownloadDialog.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/box_answers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <cerrno>
#include <functional>
#include <memory>

using testsupport::box_answers;
using testsupport::shown_box;

namespace {

// The server's cameras (its clock at UTC+2): the first name holds characters that a
// file name may not; the others are longer than a file name takes (in UTF-8 a
// Cyrillic letter is two bytes): 185 and 255 letters.
const QString long_name = QStringLiteral("Очень длинное имя камеры ") + QString(160, QChar(0x416));
const QString longest_name = QString(255, QChar(0x416));
QByteArray cameras_fixture()
{
    QJsonArray cameras{QJsonObject{{"CameraID", 1}, {"Name", QStringLiteral("Вход: 1/2 \"A\"")}, {"Quota", 86400}}};
    cameras.append(QJsonObject{{"CameraID", 2}, {"Name", long_name}, {"Quota", 86400}});
    cameras.append(QJsonObject{{"CameraID", 3}, {"Name", longest_name}, {"Quota", 86400}});
    return QJsonDocument(cameras).toJson();
}

} // namespace

// The clip dialog against the test server: what it asks, what it hands to the
// download manager, and the boxes of its failures.
class download_dialog_test : public QObject
{
    Q_OBJECT

private:
    testsupport::temp_dir fixtures;
    testsupport::temp_dir folders;
    testsupport::test_server server;
    std::unique_ptr<downloads::manager> manager;

    QString download_folder() const { return folders.file(QStringLiteral("Загрузки")); }
    static QDateTime start() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); }
    static common::camera::ident camera() { return common::camera::ident(QString(), 1); }

    void set_user(const std::function<void(settings::user_settings&)>& change)
    {
        settings::manager* settings = settings::manager::instance();
        settings::user_settings user = settings->user_settings();
        change(user);
        settings->set_user_settings(settings->current_account(), user);
    }

    QList<testsupport::logged_request> url_requests()
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QLatin1String("/api/getDownloadURL"), Qt::CaseInsensitive) == 0)
                found << r;
        }
        return found;
    }

    // Runs the dialog for the camera; once it is open, `inspect` sees it and
    // "Скачать" is pressed. Returns exec_for_camera's result.
    int download(VDownloadDialog& dialog, const common::camera::ident& cam, uint duration_s,
                 const std::function<void()>& inspect = {})
    {
        QTimer::singleShot(0, &dialog, [&dialog, inspect] {
            if (inspect)
                inspect();
            dialog.findChild<QPushButton*>(QStringLiteral("download_btn"))->click();
        });
        return dialog.exec_for_camera(cam, start(), duration_s);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(fixtures.write(QStringLiteral("cameras.json"), cameras_fixture()));
        QVERIFY(fixtures.write(QStringLiteral("time.json"), "{\"TimeOffset\": 7200}"));
        // A clip of 4096 bytes: an MP4's boxes (ftyp, an empty moov, mdat to the end).
        QByteArray clip("\0\0\0\x18" "ftypisom\0\0\x02\0" "isommp41" "\0\0\0\x08" "moov" "\0\0\x0f\xe0" "mdat", 40);
        clip.append(QByteArray(4096 - clip.size(), '\0'));
        QVERIFY(fixtures.write(QStringLiteral("files/clip.mp4"), clip));
        QFile users(QStringLiteral(VELUNAR_TEST_DATA_DIR "/users.json"));
        QVERIFY(users.open(QIODevice::ReadOnly));
        QVERIFY(fixtures.write(QStringLiteral("users.json"), users.readAll()));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));

        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(server.address(), QStringLiteral("admin"), QString()));
        set_user([this](settings::user_settings& user) { user.download.path = download_folder(); });
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY(db::servers::instance()->find(QString())->api()->IsAccountUserAdmin());
        manager = std::make_unique<downloads::manager>();
    }

    void cleanupTestCase() { manager.reset(); }

    void form()
    {
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("VDownloadDialog"));
        QCOMPARE(dialog.size(), QSize(195, 191));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QVERIFY(!dialog.styleSheet().isEmpty());
        QVERIFY(!dialog.styleSheet().contains(QLatin1String("@constants")));
    }

    // Whole minutes of the request, at least one.
    void duration_in_minutes_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("30 s") << 30U << 1;
        QTest::newRow("90 s") << 90U << 1;
        QTest::newRow("600 s") << 600U << 10;
        QTest::newRow("659 s") << 659U << 10;
    }

    void duration_in_minutes()
    {
        QFETCH(uint, seconds);
        QFETCH(int, minutes);
        VDownloadDialog dialog(nullptr, manager.get());
        int shown = -1;
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.findChild<QSpinBox*>(QStringLiteral("duration"))->value();
            dialog.findChild<QPushButton*>(QStringLiteral("close_btn"))->click();
        });
        QCOMPARE(dialog.exec_for_camera(camera(), start(), seconds), int(QDialog::Rejected));
        QCOMPARE(shown, minutes);
    }

    void no_camera()
    {
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(dialog.exec_for_camera(common::camera::ident(), start(), 600), 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Чтобы скачать запись, выберите одну из камер"));
        QCOMPARE(boxes.seen.first().icon, int(QMessageBox::Critical));
        QCOMPARE(boxes.seen.first().buttons, int(QMessageBox::Ok));
        QVERIFY(!dialog.isVisible());
    }

    // The clip's request in minutes at the server's offset, and the finished file
    // under a name of camera, start and length in the download folder.
    void clip_into_the_download_folder()
    {
        server.clear_requests();
        const QString address = server.base_url().toString() + QStringLiteral("/files/clip.mp4");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getDownloadURL"))
                                    .body(QJsonDocument(QJsonObject{{QStringLiteral("URL"), address}}).toJson())));
        QSignalSpy finished(manager.get(), &downloads::manager::finished);
        QSignalSpy added(manager.get(), &downloads::manager::added);
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(download(dialog, camera(), 600), int(QDialog::Accepted));
        QVERIFY(boxes.seen.isEmpty());

        const QList<testsupport::logged_request> sent = url_requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("CameraID")), QStringLiteral("1"));
        QCOMPARE(sent.first().value(QStringLiteral("TS")), QStringLiteral("1709640429"));
        QCOMPARE(sent.first().value(QStringLiteral("TZ")), QStringLiteral("7200"));
        QCOMPARE(sent.first().value(QStringLiteral("Duration")), QStringLiteral("10"));
        QCOMPARE(sent.first().value(QStringLiteral("Container")), QStringLiteral("mp4"));

        QCOMPARE(added.count(), 1);
        const QUuid id = added.first().first().toUuid();
        QVERIFY(finished.count() > 0 || finished.wait(testsupport::event_deadline_ms));
        const QString wanted = QDir(download_folder()).filePath(QStringLiteral("video-Вход 12 A-0503-140709-10m.mp4"));
        QCOMPARE(finished.first().at(1).toString(), wanted);
        QCOMPARE(QFileInfo(wanted).size(), qint64(4096));
        const downloads::manager::meta_record record = manager->get_record(id);
        QCOMPARE(record.metainfo.archive_duration, qint64(600));
        QCOMPARE(record.metainfo.archive_date, start());
        QCOMPARE(record.metainfo.camera, camera());
        QCOMPARE(record.metainfo.camera_name, QStringLiteral("Вход: 1/2 \"A\""));
        QVERIFY(record.cancellable);
        QVERIFY(!record.hide_source);
        QVERIFY(QFile::remove(wanted));
    }

    // A start that the local clock skips (daylight saving) asks for the next valid
    // time and names the file after it; it never sends a wrapped-around moment.
    void start_in_a_daylight_saving_gap()
    {
        testsupport::local_time_zone berlin("Europe/Berlin");
        server.clear_requests();
        const QString address = server.base_url().toString() + QStringLiteral("/files/clip.mp4");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getDownloadURL"))
                                    .body(QJsonDocument(QJsonObject{{QStringLiteral("URL"), address}}).toJson())));
        QSignalSpy finished(manager.get(), &downloads::manager::finished);
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(download(dialog, camera(), 600,
                          [&dialog] {
                              dialog.findChild<QDateEdit*>(QStringLiteral("date"))->setDate(QDate(2024, 3, 31));
                              dialog.findChild<QTimeEdit*>(QStringLiteral("time"))->setTime(QTime(2, 30));
                          }),
                 int(QDialog::Accepted));
        QVERIFY(boxes.seen.isEmpty());
        const QList<testsupport::logged_request> sent = url_requests();
        QCOMPARE(sent.size(), 1);
        // 03:30 on the server's wall clock (UTC+2).
        QCOMPARE(sent.first().value(QStringLiteral("TS")), QString::number(1711855800 - 7200));
        QVERIFY(finished.count() > 0 || finished.wait(testsupport::event_deadline_ms));
        const QString wanted = QDir(download_folder()).filePath(QStringLiteral("video-Вход 12 A-3103-033000-10m.mp4"));
        QCOMPARE(finished.first().at(1).toString(), wanted);
        QVERIFY(QFile::remove(wanted));
    }

    // The server's answers that give no clip, each as its box on the closed dialog,
    // which is disabled while the box is open.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        const auto body = [](const QJsonObject& object) { return QJsonDocument(object).toJson(); };
        const testsupport::rule base(QStringLiteral("/api/getDownloadURL"));
        QTest::newRow("nearest archive")
            << QJsonObject(testsupport::rule(base).body(body({{QStringLiteral("URL"), QStringLiteral("2024-02-29T23:59:58")}})))
            << QStringLiteral("Архив не найден. Ближайший архив: 23:59:58 29.02.2024");
        QTest::newRow("a message that is no date")
            << QJsonObject(testsupport::rule(base).body(body({{QStringLiteral("URL"), QStringLiteral("no archive")}})))
            << QStringLiteral("Не удалось скачать запись");
        QTest::newRow("HTTP 500") << QJsonObject(testsupport::rule(base).status(500))
                                  << QStringLiteral("Не удалось скачать запись");
        QTest::newRow("error alone")
            << QJsonObject(testsupport::rule(base).body(body({{QStringLiteral("Error"), QStringLiteral("x")}})))
            << QStringLiteral("Не удалось скачать запись");
        QTest::newRow("empty answer") << QJsonObject(testsupport::rule(base).body("{}"))
                                      << QStringLiteral("Не удалось скачать запись");
    }

    void refusals()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QSignalSpy added(manager.get(), &downloads::manager::added);
        server.clear_requests();
        QVERIFY(server.add_rule(answer));
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(download(dialog, camera(), 600), int(QDialog::Accepted));
        QCOMPARE(url_requests().size(), 1);
        QCOMPARE(boxes.seen.size(), 1);
        const shown_box& box = boxes.seen.first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, QStringLiteral("Ошибка"));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(box.parent, &dialog);
        QVERIFY(!box.parent_visible);
        QVERIFY(!box.parent_enabled);
        QVERIFY(box.enabled);
        QVERIFY(dialog.isEnabled());
        QCOMPARE(added.count(), 0);
    }

    // A download folder that cannot be written: the manager takes nothing, and the
    // box says why. A folder under a file gives the system's text; a read-only folder
    // (a read-only tmpfs, where mounting one is allowed) is named as such.
    void download_folder_not_written_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("under a file") << QStringLiteral("plain/Загрузки") << qt_error_string(ENOTDIR);
        QTest::newRow("read-only") << QStringLiteral("read-only") << QStringLiteral("Папка недоступна для записи");
    }

    void download_folder_not_written()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QVERIFY(folders.write(QStringLiteral("plain"), "a regular file"));
        std::unique_ptr<testsupport::small_tmpfs> mounted;
        if (folder == QLatin1String("read-only")) {
            mounted = std::make_unique<testsupport::small_tmpfs>(folders.file(folder), 1 << 20, true);
            if (!mounted->mounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (%1)").arg(mounted->why_not())));
        }
        set_user([this, folder](settings::user_settings& user) { user.download.path = folders.file(folder); });
        const QString address = server.base_url().toString() + QStringLiteral("/files/clip.mp4");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getDownloadURL"))
                                    .body(QJsonDocument(QJsonObject{{QStringLiteral("URL"), address}}).toJson())));
        const int listed = manager->records().size();
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        const int result = download(dialog, camera(), 600);
        set_user([this](settings::user_settings& user) { user.download.path = download_folder(); });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Не удалось добавить запись для загрузки.\n") + reason);
        QCOMPARE(manager->records().size(), listed);
    }

    // The camera's server signed out since: no request, the plain failure box.
    void no_server_at_download()
    {
        server.clear_requests();
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        const common::camera::ident gone(QStringLiteral("{00000000-0000-0000-0000-00000000dead}"), 1);
        QCOMPARE(download(dialog, gone, 600), int(QDialog::Accepted));
        QCOMPARE(url_requests().size(), 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Не удалось скачать запись"));
    }

    // A camera name that would make the file name longer than the file system takes
    // (255 bytes) is cut: the whole clip lands at a name of the camera's first
    // letters, the time and the extension, which fits also with ".unfinished".
    void long_camera_names_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("185 letters") << 2u << long_name;
        QTest::newRow("255 letters") << 3u << longest_name;
    }

    void long_camera_names()
    {
        QFETCH(uint, id);
        QFETCH(QString, name);
        const QString address = server.base_url().toString() + QStringLiteral("/files/clip.mp4");
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getDownloadURL"))
                                    .body(QJsonDocument(QJsonObject{{QStringLiteral("URL"), address}}).toJson())));
        QSignalSpy finished(manager.get(), &downloads::manager::finished);
        QSignalSpy added(manager.get(), &downloads::manager::added);
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        QCOMPARE(download(dialog, common::camera::ident(QString(), id), 600), int(QDialog::Accepted));
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(added.count(), 1);
        QVERIFY(finished.count() > 0 || finished.wait(testsupport::event_deadline_ms));
        const downloads::manager::meta_record record = manager->get_record(added.first().first().toUuid());
        QCOMPARE(record.status, downloads::manager::record_status::finished);
        const QString file = QFileInfo(record.target).fileName();
        QVERIFY2(file.toUtf8().size() <= 255 - 11, qPrintable(file));
        QVERIFY2(file.startsWith(QStringLiteral("video-") + name.left(20)), qPrintable(file));
        QVERIFY2(file.endsWith(QStringLiteral("Ж-0503-140709-10m.mp4")), qPrintable(file));
        QCOMPARE(QFileInfo(record.target).absolutePath(), QDir(download_folder()).absolutePath());
        QCOMPARE(QFileInfo(record.target).size(), qint64(4096));
        QCOMPARE(finished.first().at(1).toString(), record.target);
        QVERIFY(QFile::remove(record.target));
    }

    // The watermark choice never reaches the request, so it is not offered, not
    // even to an administrator with a watermark.
    void no_watermark_choice()
    {
        set_user([](settings::user_settings& user) { user.common.watermark = QStringLiteral("© Velunar"); });
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getDownloadURL")).body("{}")));
        box_answers boxes;
        VDownloadDialog dialog(nullptr, manager.get());
        bool offered = true;
        download(dialog, camera(), 600, [&] {
            offered = dialog.findChild<QCheckBox*>(QStringLiteral("watermark_cb"))->isVisible();
        });
        set_user([](settings::user_settings& user) { user.common.watermark.clear(); });
        QVERIFY(!offered);
    }
};

VELUNAR_TEST(download_dialog_test)

#include "test_download_dialog.moc"
