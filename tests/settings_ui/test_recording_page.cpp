// The recording page against the test server: its form, what it loads and saves
// (forced log path, screen-record cameras and upload targets, frame rates), its
// folder buttons, what Save hands the journal, and the journal export read back by
// the journal-file importer. Dialogs and boxes are answered through the runners.
#include "pages_fixture.h"
#include "core/logs/importer.h"
#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/logs/record.h"
#include "core/utils/desktop.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/debug_settings.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/VCacheControl.h"
#include "settings_ui/pages/VSettingsPageRecording.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <csignal>
#include <sys/resource.h>

using settings::pages::VSettingsPageRecording;

namespace {

const QString& op_password = pagestest::odd_password;
using pagestest::control;

QJsonObject camera(int id, const QString& name, int screen_record)
{
    return QJsonObject{{"CameraID", id}, {"Name", name}, {"IsScreenRecord", screen_record}};
}

// One message box or dialog the page ran.
struct asked {
    QString kind; // "message", "save", "directory"
    QString title;
    QString text;  // message text, the save filter or the directory's start
    int icon = 0;
};

// Runners that answer with the given paths and note what was asked; a question box
// gets the reply.
widgets::dialog_runners answering(QList<asked>* seen, const QString& save_answer, const QString& directory_answer,
                                  QMessageBox::StandardButton reply = QMessageBox::Ok)
{
    widgets::dialog_runners runners;
    runners.message = [seen, reply](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        seen->append({QStringLiteral("message"), title, text, int(icon)});
        return icon == QMessageBox::Question ? reply : QMessageBox::Ok;
    };
    runners.save_path = [seen, save_answer](QWidget*, const QString& caption, const QString& suggested,
                                            const QString& filter) {
        seen->append({QStringLiteral("save"), caption, suggested + QLatin1Char('|') + filter, 0});
        return save_answer;
    };
    runners.folder = [seen, directory_answer](QWidget*, const QString& caption, const QString& start) {
        seen->append({QStringLiteral("directory"), caption, start, 0});
        return directory_answer;
    };
    return runners;
}

// The records of a journal file, as the viewer's import reads them.
QList<logs::record> import_records(const QString& path)
{
    logs::importer importer;
    QList<logs::record> read;
    bool done = false;
    QObject context;
    QObject::connect(&importer, &logs::importer::chunk, &context, [&] { read += importer.take_records(); },
                     Qt::QueuedConnection);
    QObject::connect(&importer, &QThread::finished, &context, [&] { done = true; }, Qt::QueuedConnection);
    importer.import_file(path);
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        qWarning("import did not finish");
    QCoreApplication::processEvents();
    read += importer.take_records();
    return read;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, files of this process cannot grow past the size: a write beyond it
// fails as on a full disk (root included), without the signal that would end the
// process.
class file_size_limit
{
public:
    explicit file_size_limit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous_handler);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit saved{};
    void (*previous_handler)(int) = nullptr;
};

} // namespace

class recording_page_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    settings::manager* manager = nullptr;
    settings::account account;
    testsupport::temp_dir dir;

    static db::server* main_server() { return db::servers::instance()->find(QString()); }

    // Connects the main server anew, with these cameras when given and these upload
    // targets.
    bool connect_main(const QJsonArray& cameras, const QJsonArray& targets)
    {
        db::servers::instance()->remove(QString());
        if (!server.reset())
            return false;
        if (!cameras.isEmpty()
            && !server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras"))
                                    .body(QJsonDocument(cameras).toJson(QJsonDocument::Compact))))
            return false;
        const QJsonObject user_settings{
            {"DefaultPortalURL", "/account/admin/cameras.html"},
            {"EventSourceAddress", ""},
            {"IsGuardUser", 0},
            {"UploadCameraStreamers", targets},
            {"IsAccountUserAdmin", 0},
            {"GetCamerasDevices", 0},
        };
        if (!server.add_rule(testsupport::rule(QStringLiteral("/api/GetUserSettings"))
                                 .body(QJsonDocument(user_settings).toJson(QJsonDocument::Compact))))
            return false;
        QString error;
        if (!db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), op_password, error, {}, {},
                                          5000)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

    void store_logging(const std::function<void(settings::user_settings::logging_&)>& change)
    {
        settings::user_settings user = manager->user_settings();
        change(user.logging);
        QVERIFY(manager->set_user_settings(account, user));
    }

    void set_forced_path(const QString& path)
    {
        settings::debug_settings debug = manager->debug_settings();
        debug.logging.force_path = path;
        manager->set_debug_settings(debug);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(dir.is_valid());
        manager = settings::manager::instance();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        account = settings::account(server.address(), QStringLiteral("op"), op_password);
        manager->set_current_account(account);
        QVERIFY(connect_main({}, QJsonArray{QStringLiteral("http://127.0.0.1:1")}));
    }

    void cleanup()
    {
        set_forced_path(QString());
        store_logging([](settings::user_settings::logging_& l) { l = settings::user_settings::logging_(); });
        logs::journal::instance()->apply_settings(logs::log_file_options());
    }

    void cleanupTestCase() { db::servers::instance()->remove(QString()); }

    void form_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("screen switch") << "screen_recording_enable" << "Включить запись экрана компьютера"
                                       << "Включить запись экрана";
        QTest::newRow("camera") << "screen_recording_camera" << "" << "Камера для записи экрана";
        QTest::newRow("camera label") << "screen_recording_camera_l" << "Камера:" << "";
        QTest::newRow("rate") << "screen_recording_fps" << "" << "Частота кадров записи экрана";
        QTest::newRow("rate label") << "screen_recording_fps_l" << "Скорость:" << "";
        QTest::newRow("log switch") << "logging_enable" << "Включить запись логов" << "Включить журналирование";
        QTest::newRow("folder") << "logging_directory" << "Путь хранения логов" << "Каталог журналов";
        QTest::newRow("browse") << "logging_directory_btn" << "Обзор…" << "Выбрать каталог журналов";
        QTest::newRow("open") << "logging_open_logs_directory" << "Открыть" << "Открыть каталог журналов";
        QTest::newRow("delete") << "logging_delete_old_files" << "Удалять старые файлы через:"
                                << "Удалять старые файлы журналов";
        QTest::newRow("days") << "logging_delete_old_files_after" << " дней" << "Удалять файлы журналов старше (дней)";
        QTest::newRow("compress") << "logging_compress_old_files" << "Сжимать файлы старше 1 дня"
                                  << "Сжимать старые файлы журналов";
        QTest::newRow("export") << "logging_extended_save_btn" << "Сохранить расширенный лог"
                                << "Сохранить расширенные журналы";
    }

    // Texts and accessible names (a line edit's text is its placeholder, a spin
    // box's its suffix), then the sizes, ranges and the journal control.
    void form()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, accessible);
        VSettingsPageRecording page;
        QWidget* widget = control<QWidget>(page, name);
        QVERIFY(widget);
        QString shown;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            shown = edit->placeholderText();
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            shown = spin->suffix();
        QCOMPARE(shown, text);
        QCOMPARE(widget->accessibleName(), accessible);

        auto* days = control<QSpinBox>(page, QStringLiteral("logging_delete_old_files_after"));
        QCOMPARE(days->minimum(), 3);
        QCOMPARE(days->maximum(), 180);
        QCOMPARE(days->value(), 5);
        QCOMPARE(days->maximumWidth(), 120);
        QCOMPARE(control<QComboBox>(page, QStringLiteral("screen_recording_fps"))->maxVisibleItems(), 10);
        for (const char* line : {"h_line_1", "h_line_2"})
            QVERIFY(control<QFrame>(page, QString::fromLatin1(line))->property("line").toBool());
        auto* journal = control<VCacheControl>(page, QStringLiteral("logging_journal_control"));
        auto* enabled = control<QCheckBox>(*journal, QStringLiteral("enabled"));
        QCOMPARE(enabled->text(), QStringLiteral("Хранение журнала"));
        QVERIFY(enabled->isChecked() && !enabled->isEnabled());
        auto* count = control<QSpinBox>(*journal, QStringLiteral("max_count"));
        QCOMPARE(count->minimum(), 1000);
        QCOMPARE(count->maximum(), 30000);
        QVERIFY(!control<QSpinBox>(*journal, QStringLiteral("max_lifecycle"))->isVisibleTo(journal));
    }

    // Defaults load and save back unchanged; the journal's size is the spin box's.
    void load_and_save_defaults()
    {
        VSettingsPageRecording page;
        const settings::user_settings defaults;
        page.load(defaults);
        settings::user_settings saved;
        saved.logging.max_records = 1;
        saved.logging.screen_record_camera_id = 77;
        page.save(saved);
        QCOMPARE(saved.logging.write(), [] {
            settings::user_settings::logging_ expected;
            expected.screen_record_camera_id = 4; // the fixtures' one screen-record camera
            return expected.write();
        }());
        QCOMPARE(control<QComboBox>(page, QStringLiteral("screen_recording_camera"))->currentText(),
                 QStringLiteral("Рабочий стол"));
    }

    void forced_path()
    {
        const QString forced = dir.file(QStringLiteral("forced"));
        set_forced_path(forced);
        VSettingsPageRecording page;
        settings::user_settings user;
        user.logging.enable = false;
        user.logging.directory = QStringLiteral("/stored/dir");
        page.load(user);
        auto* folder = control<QLineEdit>(page, QStringLiteral("logging_directory"));
        auto* enable = control<QCheckBox>(page, QStringLiteral("logging_enable"));
        auto* browse = control<QPushButton>(page, QStringLiteral("logging_directory_btn"));
        QCOMPARE(folder->text(), forced);
        QVERIFY(enable->isChecked());
        QCOMPARE(folder->property("forced").toBool(), true);
        QCOMPARE(enable->property("forced").toBool(), true);
        QVERIFY(!folder->isEnabled() && !enable->isEnabled() && !browse->isEnabled());
        page.save(user);
        QCOMPARE(user.logging.directory, QStringLiteral("/stored/dir"));
        QCOMPARE(user.logging.enable, false);

        // Without it, a load gives the controls back.
        set_forced_path(QString());
        page.load(user);
        QCOMPARE(folder->text(), QStringLiteral("/stored/dir"));
        QCOMPARE(folder->property("forced").toBool(), false);
        QVERIFY(enable->isEnabled() && !enable->isChecked());
        enable->click();
        QVERIFY(folder->isEnabled() && browse->isEnabled());
        page.save(user);
        QVERIFY(user.logging.enable);
    }

    void cameras_and_targets_data()
    {
        QTest::addColumn<QJsonArray>("cameras");
        QTest::addColumn<QJsonArray>("targets");
        QTest::addColumn<int>("stored_camera");
        QTest::addColumn<int>("stored_fps");
        QTest::addColumn<bool>("frame_shown");
        QTest::addColumn<bool>("switch_enabled");
        QTest::addColumn<QString>("camera_text");
        QTest::addColumn<QString>("fps_text");
        QTest::addColumn<int>("saved_camera");
        QTest::addColumn<int>("saved_fps");
        const QJsonArray two{camera(1, "Вход", 0), camera(4, "Рабочий стол", 1), camera(7, "Экран 2", 1)};
        const QJsonArray none{camera(1, "Вход", 0), camera(2, "Парковка", 0)};
        const QJsonArray target{QStringLiteral("http://127.0.0.1:1")};
        QTest::newRow("stored camera and rate") << two << target << 7 << 25 << true << true << "Экран 2"
                                                << "25 кадров/сек." << 7 << 25;
        QTest::newRow("camera no longer offered, rate not a choice")
            << two << target << 99 << 12 << true << true << "Рабочий стол" << "1 кадр/сек." << 4 << 1;
        QTest::newRow("no screen-record camera") << none << target << 4 << 15 << true << false << "" << "15 кадров/сек."
                                                 << 0 << 15;
        QTest::newRow("no upload targets") << two << QJsonArray() << 4 << 15 << false << true << "Рабочий стол"
                                           << "15 кадров/сек." << 4 << 15;
    }

    void cameras_and_targets()
    {
        QFETCH(QJsonArray, cameras);
        QFETCH(QJsonArray, targets);
        QFETCH(int, stored_camera);
        QFETCH(int, stored_fps);
        QFETCH(bool, frame_shown);
        QFETCH(bool, switch_enabled);
        QFETCH(QString, camera_text);
        QFETCH(QString, fps_text);
        QFETCH(int, saved_camera);
        QFETCH(int, saved_fps);
        QVERIFY(connect_main(cameras, targets));
        VSettingsPageRecording page;
        page.show();
        settings::user_settings user;
        user.logging.screen_record_enable = true;
        user.logging.screen_record_camera_id = stored_camera;
        user.logging.screen_record_fps = stored_fps;
        page.load(user);
        auto* frame = control<QFrame>(page, QStringLiteral("screen_recording_frame"));
        auto* on = control<QCheckBox>(page, QStringLiteral("screen_recording_enable"));
        auto* box = control<QComboBox>(page, QStringLiteral("screen_recording_camera"));
        auto* fps = control<QComboBox>(page, QStringLiteral("screen_recording_fps"));
        QCOMPARE(frame->isVisible(), frame_shown);
        QCOMPARE(on->isEnabled(), switch_enabled);
        QCOMPARE(on->isChecked(), switch_enabled);
        QCOMPARE(box->currentText(), camera_text);
        QCOMPARE(fps->count(), 7);
        QCOMPARE(fps->currentText(), fps_text);
        QCOMPARE(box->isEnabled(), switch_enabled);
        page.save(user);
        QCOMPARE(user.logging.screen_record_enable, switch_enabled);
        QCOMPARE(user.logging.screen_record_camera_id, saved_camera);
        QCOMPARE(user.logging.screen_record_fps, saved_fps);
        QVERIFY(connect_main({}, QJsonArray{QStringLiteral("http://127.0.0.1:1")}));
    }

    // "Открыть" opens the folder the journal writes to: the forced one, else the
    // stored one, never the text being edited. A cancelled folder dialog keeps the
    // text; a chosen folder replaces it.
    void folder_buttons()
    {
        QStringList opened;
        const utils::desktop_calls previous = utils::set_desktop_calls(utils::desktop_calls{
            [&](const QUrl& url) {
                opened << url.toLocalFile();
                return true;
            },
            [](const QString&) { return true; }, [](const QString&) {}});
        QDir(dir.path()).mkpath(QStringLiteral("stored"));
        QDir(dir.path()).mkpath(QStringLiteral("forced"));
        QDir(dir.path()).mkpath(QStringLiteral("edited"));
        store_logging([&](settings::user_settings::logging_& l) { l.directory = dir.file(QStringLiteral("stored")); });
        VSettingsPageRecording page;
        page.load(manager->user_settings());
        auto* folder = control<QLineEdit>(page, QStringLiteral("logging_directory"));
        folder->setText(dir.file(QStringLiteral("edited")));
        auto* open = control<QPushButton>(page, QStringLiteral("logging_open_logs_directory"));
        open->click();
        set_forced_path(dir.file(QStringLiteral("forced")));
        open->click();
        utils::set_desktop_calls(previous);
        QCOMPARE(opened, (QStringList{dir.file(QStringLiteral("stored")), dir.file(QStringLiteral("forced"))}));
        set_forced_path(QString());

        QList<asked> seen;
        auto* browse = control<QPushButton>(page, QStringLiteral("logging_directory_btn"));
        folder->setEnabled(true);
        browse->setEnabled(true);
        {
            testsupport::dialog_scope scope(answering(&seen, QString(), QString()));
            browse->click();
        }
        QCOMPARE(folder->text(), dir.file(QStringLiteral("edited")));
        {
            testsupport::dialog_scope scope(answering(&seen, QString(), QStringLiteral("/chosen")));
            browse->click();
        }
        QCOMPARE(folder->text(), QStringLiteral("/chosen"));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).kind, QStringLiteral("directory"));
        QCOMPARE(seen.at(0).title, QStringLiteral("Выбор папки"));
        QCOMPARE(seen.at(0).text, dir.file(QStringLiteral("edited")));
    }

    // Save hands the journal its size and the log options as start-up does: the log
    // file then goes to the saved folder.
    void apply_to_the_journal()
    {
        logs::journal* journal = logs::journal::instance();
        const qint64 before = journal->get_max_count();
        const QString folder = dir.file(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(folder));
        VSettingsPageRecording page;
        settings::user_settings user;
        user.logging.enable = true;
        user.logging.directory = folder;
        user.logging.max_records = 12000;
        page.load(user);
        settings::user_settings saved;
        page.save(saved);
        page.apply(saved);
        QCOMPARE(journal->get_max_count(), qint64(12000));
        testsupport::journal_mark();
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList({QStringLiteral("velunar_*.log")}, QDir::Files).isEmpty(),
                                 testsupport::event_deadline_ms);
        journal->apply_settings(logs::log_file_options());
        journal->set_max_count(before);
    }

    // The last 5000 records in id order, then the end record; an emptied journal
    // exports the end record alone.
    void export_journal()
    {
        logs::journal* journal = logs::journal::instance();
        const qint64 before = journal->get_max_count();
        journal->set_max_count(30000);
        VSettingsPageRecording page;
        auto* save = control<QPushButton>(page, QStringLiteral("logging_extended_save_btn"));
        for (int i = 1; i <= 6000; ++i)
            journal->info_nofunc(logs::category::core, QStringLiteral("Export test"), QStringLiteral("record %1").arg(i),
                                 0);
        QList<asked> seen;
        const QString path = dir.file(QStringLiteral("full.vlj"));
        QList<logs::record> expected;
        {
            testsupport::dialog_scope scope(answering(&seen, path, QString()));
            expected = journal->last_records(5000);
            save->click();
        }
        QCOMPARE(expected.size(), 5000);
        QCOMPARE(expected.last().lines, QStringList{QStringLiteral("record 6000")});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).kind, QStringLiteral("save"));
        QCOMPARE(seen.at(0).title, QStringLiteral("Выбор файла"));
        QCOMPARE(seen.at(0).text, QStringLiteral("|Журнал Velunar (*.vlj)"));
        QCOMPARE(seen.at(1).title, QStringLiteral("Экспорт журнала"));
        QCOMPARE(seen.at(1).icon, int(QMessageBox::Information));
        QCOMPARE(seen.at(1).text, QStringLiteral("Журнал экспортирован в файл:<div style='color: #bfd;'>\"%1\"</div><br>"
                                                 "Выгружено 5000 записей.")
                                      .arg(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!utils::gunzip(file.readAll()).isEmpty());
        const QList<logs::record> read = import_records(path);
        QCOMPARE(read.size(), 5001);
        for (int i = 0; i < 5000; ++i) {
            QCOMPARE(read.at(i).lines, expected.at(i).lines);
            QCOMPARE(read.at(i).source, expected.at(i).source);
            QCOMPARE(read.at(i).level, expected.at(i).level);
        }
        const logs::record& end = read.last();
        QCOMPARE(end.source, QStringLiteral("Log dumping"));
        QCOMPARE(end.category, qint32(logs::category::core));
        QCOMPARE(end.level, logs::message_level::debug);
        QCOMPARE(end.lines, (QStringList{"-- Конец экспорта журнала --", "Экспортировано 5000 записей"}));

        // Emptied by the page's own clear button.
        auto* journal_control = control<VCacheControl>(page, QStringLiteral("logging_journal_control"));
        const QString empty_path = dir.file(QStringLiteral("empty.vlj"));
        seen.clear();
        {
            testsupport::dialog_scope scope(answering(&seen, empty_path, QString()));
            control<QPushButton>(*journal_control, QStringLiteral("clear_btn"))->click();
            save->click();
        }
        journal->set_max_count(before);
        QCOMPARE(seen.last().text, QStringLiteral("Журнал экспортирован в файл:<div style='color: #bfd;'>\"%1\"</div><br>"
                                                  "Выгружено 0 записей.")
                                       .arg(empty_path));
        const QList<logs::record> alone = import_records(empty_path);
        QCOMPARE(alone.size(), 1);
        QCOMPARE(alone.first().lines, (QStringList{"-- Конец экспорта журнала --", "Экспортировано 0 записей"}));
    }

    void export_failures_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");  // the file that must exist afterwards
        QTest::addColumn<QString>("box_text"); // empty: no box
        QTest::addColumn<int>("icon");
        QTest::newRow("cancel") << QString() << QString() << QString() << 0;
        QTest::newRow("typed without suffix") << "%dir/typed" << "%dir/typed.vlj"
                                              << "Журнал экспортирован в файл:<div style='color: #bfd;'>\"%dir/typed.vlj\""
                                                 "</div><br>Выгружено %n записей."
                                              << int(QMessageBox::Information);
        QTest::newRow("folder missing") << "/nonexistent/x.vlj" << QString()
                                        << "Невозможно открыть файл \"/nonexistent/x.vlj\"." << int(QMessageBox::Warning);
        QTest::newRow("disk full") << "/dev/full" << QString() << "Не удалось записать файл \"/dev/full\"."
                                   << int(QMessageBox::Warning);
    }

    void export_failures()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, box_text);
        QFETCH(int, icon);
        answer.replace(QStringLiteral("%dir"), dir.path());
        written.replace(QStringLiteral("%dir"), dir.path());
        box_text.replace(QStringLiteral("%dir"), dir.path());
        const QStringList files_before = QDir(dir.path()).entryList(QDir::Files);
        VSettingsPageRecording page;
        QList<asked> seen;
        {
            testsupport::dialog_scope scope(answering(&seen, answer, QString()));
            box_text.replace(QStringLiteral("%n"), QString::number(logs::journal::instance()->last_records(5000).size()));
            control<QPushButton>(page, QStringLiteral("logging_extended_save_btn"))->click();
        }
        QCOMPARE(seen.size(), box_text.isEmpty() ? 1 : 2);
        if (!box_text.isEmpty()) {
            QCOMPARE(seen.at(1).title, QStringLiteral("Экспорт журнала"));
            QCOMPARE(seen.at(1).text, box_text);
            QCOMPARE(seen.at(1).icon, icon);
        }
        QStringList files_after = QDir(dir.path()).entryList(QDir::Files);
        if (!written.isEmpty()) {
            QVERIFY(QFile::exists(written));
            QVERIFY(!QFile::exists(answer));
            files_after.removeAll(QFileInfo(written).fileName());
        }
        QCOMPARE(files_after, files_before);
    }

    // A log folder that cannot take a file (its parent is a plain file) is told under
    // the folder while logging is on, at load and after Save; the journal reports the
    // failed log file once, with its path, when file output turns off.
    void unwritable_log_folder()
    {
        testsupport::temp_dir folder;
        QVERIFY(folder.write(QStringLiteral("blocker"), "a file, not a folder"));
        const QString bad = folder.file(QStringLiteral("blocker/logs"));
        logs::journal* journal = logs::journal::instance();
        QStringList failed;
        journal->set_file_failure_listener([&failed](const QString& path) { failed << path; });

        settings::user_settings shown = manager->user_settings();
        shown.logging.enable = true;
        shown.logging.directory = bad;
        VSettingsPageRecording page;
        page.load(shown);
        auto* error = page.findChild<QLabel*>(QStringLiteral("logging_directory_error"));
        QVERIFY(error);
        QVERIFY(error->isVisibleTo(&page));
        QCOMPARE(error->text(),
                 QStringLiteral("Каталог журналов \"%1\" недоступен для записи: логи в файлы не записываются.").arg(bad));

        settings::user_settings saved = manager->user_settings();
        page.save(saved);
        page.apply(saved);
        QVERIFY(error->isVisibleTo(&page));
        journal->info_nofunc(logs::category::core, QStringLiteral("Log folder test"), QStringLiteral("first"), 0);
        journal->info_nofunc(logs::category::core, QStringLiteral("Log folder test"), QStringLiteral("second"), 0);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().startsWith(bad + QLatin1Char('/')), qPrintable(failed.first()));

        // Logging off, or a folder that takes files: nothing to tell.
        control<QCheckBox>(page, QStringLiteral("logging_enable"))->setChecked(false);
        QVERIFY(!error->isVisibleTo(&page));
        control<QCheckBox>(page, QStringLiteral("logging_enable"))->setChecked(true);
        QVERIFY(error->isVisibleTo(&page));
        auto* directory = control<QLineEdit>(page, QStringLiteral("logging_directory"));
        directory->setText(folder.file(QStringLiteral("new/logs")));
        emit directory->editingFinished();
        QVERIFY(!error->isVisibleTo(&page));
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("new"))));

        journal->set_file_failure_listener({});
        journal->apply_settings(logs::log_file_options());
    }

    // A disk that fills up during the export: the file it would replace keeps every
    // byte, and no cut or temporary file is left, under a new name neither.
    void export_onto_full_disk_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("replacing a file") << true;
        QTest::newRow("new name") << false;
    }

    void export_onto_full_disk()
    {
        QFETCH(bool, replacing);
        testsupport::temp_dir folder;
        const QString path = folder.file(QStringLiteral("journal.vlj"));
        const QByteArray old_bytes = "an earlier export, kept whole";
        if (replacing) {
            QFile old_file(path);
            QVERIFY(old_file.open(QIODevice::WriteOnly));
            QCOMPARE(old_file.write(old_bytes), qint64(old_bytes.size()));
        }
        // Enough records that the packed file passes the limit.
        for (int i = 1; i <= 3000; ++i) {
            logs::journal::instance()->info_nofunc(logs::category::core, QStringLiteral("Export test"),
                                                   QStringLiteral("full disk record %1 %2").arg(i).arg(QRandomGenerator::global()->generate()), 0);
        }
        const QStringList files_before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        VSettingsPageRecording page;
        QList<asked> seen;
        {
            testsupport::dialog_scope scope(answering(&seen, path, QString()));
            const file_size_limit limit(2048);
            control<QPushButton>(page, QStringLiteral("logging_extended_save_btn"))->click();
        }
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1).icon, int(QMessageBox::Warning));
        QCOMPARE(seen.at(1).text, QStringLiteral("Не удалось записать файл \"%1\".").arg(path));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), files_before);
        if (replacing)
            QCOMPARE(file_bytes(path), old_bytes);
    }

    // A name typed without the suffix gets it; a file or a link already under that
    // name is replaced only when the user says so.
    void export_suffixed_name_asks_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("file, no") << false << int(QMessageBox::No) << false;
        QTest::newRow("file, yes") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("link, no") << true << int(QMessageBox::No) << false;
        QTest::newRow("link, yes") << true << int(QMessageBox::Yes) << true;
    }

    void export_suffixed_name_asks()
    {
        QFETCH(bool, link);
        QFETCH(int, reply);
        QFETCH(bool, replaced);
        testsupport::temp_dir folder;
        const QString typed = folder.file(QStringLiteral("typed"));
        const QString suffixed = typed + QStringLiteral(".vlj");
        const QString target = folder.file(QStringLiteral("target.txt"));
        const QByteArray old_bytes = "someone's file";
        {
            QFile old_file(link ? target : suffixed);
            QVERIFY(old_file.open(QIODevice::WriteOnly));
            QCOMPARE(old_file.write(old_bytes), qint64(old_bytes.size()));
        }
        if (link)
            QVERIFY(QFile::link(target, suffixed));

        VSettingsPageRecording page;
        QList<asked> seen;
        {
            testsupport::dialog_scope scope(
                answering(&seen, typed, QString(), static_cast<QMessageBox::StandardButton>(reply)));
            control<QPushButton>(page, QStringLiteral("logging_extended_save_btn"))->click();
        }
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.at(1).title, QStringLiteral("Экспорт журнала"));
        QCOMPARE(seen.at(1).icon, int(QMessageBox::Question));
        QCOMPARE(seen.at(1).text, QStringLiteral("Файл \"%1\" уже существует.\nЗаменить его?").arg(suffixed));
        const QByteArray now = file_bytes(link ? target : suffixed);
        QVERIFY(!QFile::exists(typed));
        if (!replaced) {
            QCOMPARE(seen.size(), 2);
            QCOMPARE(now, old_bytes);
            return;
        }
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(2).icon, int(QMessageBox::Information));
        QVERIFY(!utils::gunzip(now).isEmpty());
        QCOMPARE(QFileInfo(suffixed).isSymLink(), link);
    }
};

VELUNAR_TEST(recording_page_test)
#include "test_recording_page.moc"
