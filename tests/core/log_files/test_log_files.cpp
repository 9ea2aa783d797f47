#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

#include <chrono>

#include <sys/resource.h>
#include <sys/stat.h>

using logs::message_level;

namespace {

QString log_name(const QDate& day, const QString& suffix = QStringLiteral(".log"))
{
    return QStringLiteral("velunar_") + day.toString(QStringLiteral("ddMMyyyy")) + suffix;
}

// The permission bits of a file, -1 when it is missing.
int mode_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A journal with its own folder, its echo in a list and a date the test moves.
struct file_journal {
    testsupport::temp_dir dir;
    utils::manual_clock clock;
    logs::journal journal;
    QStringList echoed;
    QDate day = QDate(2024, 3, 10);

    file_journal()
    {
        journal.set_stdout_enabled(false);
        journal.set_output([this](const QString& text) { echoed << text; });
        // Midday, so that no time zone shift moves the date.
        clock.set_now(QDateTime(day, QTime(12, 0)));
        journal.set_clock(&clock);
    }

    void set_day(const QDate& next)
    {
        day = next;
        clock.set_now(QDateTime(day, QTime(12, 0)));
    }

    static logs::log_file_options logging_settings(const QString& directory, bool enable)
    {
        logs::log_file_options s;
        s.directory = directory;
        s.enable = enable;
        return s;
    }

    qint64 info(const QString& text, int flags = 0)
    {
        return journal.add(message_level::info, logs::category::core, QString(), QStringLiteral("f"), text, flags);
    }

    QString line(qint64 id) { return logs::record_to_log_text(journal.get_record(id), true); }
    QString file(const QString& name) const { return dir.file(name); }
};

} // namespace

class log_files_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void rotation_at_start_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("compress");
        // Names by their age in days (-1: a name that is not ours) after the start.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("delete and compress") << true << true
                                             << QStringList{"0.log",    "1.log.gz", "2.log.gz", "4.log.gz",
                                                            "01012024", "31132024", "backup"};
        QTest::newRow("delete only") << true << false
                                     << QStringList{"0.log",    "1.log",    "2.log.gz", "4.log",
                                                    "01012024", "31132024", "backup"};
        QTest::newRow("compress only")
            << false << true
            << QStringList{"0.log",    "1.log.gz", "2.log.gz", "4.log.gz", "5.log.gz", "6.log.gz", "7.log.gz",
                           "01012024", "31132024", "backup"};
    }

    void rotation_at_start()
    {
        QFETCH(bool, remove);
        QFETCH(bool, compress);
        QFETCH(QStringList, expected);

        file_journal j;
        const QDate today = j.day;
        const QMap<QString, QString> names{
            {"0.log", log_name(today)},
            {"1.log", log_name(today.addDays(-1))},
            {"2.log.gz", log_name(today.addDays(-2), ".log.gz")},
            {"4.log", log_name(today.addDays(-4))},
            {"5.log", log_name(today.addDays(-5))},
            {"6.log", log_name(today.addDays(-6))},
            {"7.log.gz", log_name(today.addDays(-7), ".log.gz")},
            {"01012024", "velunar_01012024.txt"},
            {"31132024", "velunar_31132024.log"},
            {"backup", "backup_velunar_01012024.log"},
        };
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            QVERIFY(j.dir.write(it.value(), "content of " + it.value().toUtf8() + "\n"));

        auto s = file_journal::logging_settings(j.dir.path(), false);
        s.delete_old = remove;
        s.compress = compress;
        s.delete_after = 5;
        j.journal.apply_settings(s);
        j.journal.start();

        QStringList wanted;
        for (const QString& key : expected) {
            const QString plain = names.value(key);
            if (!plain.isEmpty()) {
                wanted << plain;
                // Files kept as they are hold their old bytes.
                QCOMPARE(read_all(j.file(plain)), "content of " + plain.toUtf8() + "\n");
                continue;
            }
            // A log file packed now: the container of its old bytes, and no log file.
            const QString packed = names.value(key.chopped(3)) + ".gz";
            wanted << packed;
            const QString original = packed.chopped(3);
            QCOMPARE(utils::gunzip(read_all(j.file(packed))), "content of " + original.toUtf8() + "\n");
        }
        QStringList present = QDir(j.dir.path()).entryList(QDir::Files);
        present.sort();
        wanted.sort();
        QCOMPARE(present, wanted);
        QCOMPARE(j.journal.count(), 0); // rotation writes no records
    }

    // Start-up rotates before the settings are applied: the configured folder,
    // taken over afterwards, is rotated then, and so is any folder chosen later.
    void folder_taken_over_after_the_start_is_rotated()
    {
        file_journal j;
        const QString yesterday = log_name(j.day.addDays(-1));
        const QString old = log_name(j.day.addDays(-9));
        for (const char* folder : {"first/", "second/"}) {
            QVERIFY(j.dir.write(folder + yesterday, "yesterday\n"));
            QVERIFY(j.dir.write(folder + old, "old\n"));
        }
        j.journal.start();
        QVERIFY(QFile::exists(j.file("first/" + yesterday)));

        auto s = file_journal::logging_settings(j.file("first"), false);
        j.journal.apply_settings(s);
        QCOMPARE(QDir(j.file("first")).entryList(QDir::Files), QStringList{yesterday + ".gz"});
        QCOMPARE(utils::gunzip(read_all(j.file("first/" + yesterday + ".gz"))), QByteArray("yesterday\n"));

        // The same folder again rotates nothing; another one with its own keys does.
        QVERIFY(j.dir.write("first/" + old, "old\n"));
        j.journal.apply_settings(s);
        QVERIFY(QFile::exists(j.file("first/" + old)));
        s.directory = j.file("second");
        s.compress = false;
        j.journal.apply_settings(s);
        QCOMPARE(QDir(j.file("second")).entryList(QDir::Files), QStringList{yesterday});
        QCOMPARE(j.journal.count(), 0);
    }

    void failed_packing_keeps_the_log_file()
    {
        file_journal j;
        const QString name = log_name(j.day.addDays(-1));
        QVERIFY(j.dir.write(name, "yesterday\n"));
        // The packed file cannot be written where a folder is in the way.
        QVERIFY(QDir(j.dir.path()).mkdir(name + ".gz"));
        j.journal.apply_settings(file_journal::logging_settings(j.dir.path(), false));
        j.journal.start();
        QCOMPARE(read_all(j.file(name)), QByteArray("yesterday\n"));
    }

    void records_and_updates_reach_the_file()
    {
        file_journal j;
        const QString folder = j.file("a/b");
        j.info("before"); // file output is still off
        j.journal.apply_settings(file_journal::logging_settings(folder, true));
        const qint64 first = j.info("first", logs::flag::merge);
        QCOMPARE(j.info("first", logs::flag::merge), 0); // a folded repeat is not written again
        const qint64 second = j.info("two\nlines");
        const QString first_line = j.line(first);
        QVERIFY(j.journal.update_record(first, "first, changed"));
        const QString updated = logs::record_to_log_text(j.journal.get_record(first), false) + " *updated*\n";

        const QString path = folder + "/" + log_name(j.day);
        const QByteArray text = read_all(path);
        QCOMPARE(QString::fromUtf8(text), first_line + j.line(second) + updated);
        QVERIFY(!text.contains('\r'));
        QVERIFY(j.echoed.isEmpty());

        // Off closes the file; on again appends to the same day's file.
        j.journal.apply_settings(file_journal::logging_settings(folder, false));
        j.info("while off");
        QCOMPARE(read_all(path), text);
        j.journal.apply_settings(file_journal::logging_settings(folder, true));
        const qint64 fourth = j.info("after");
        QCOMPARE(QString::fromUtf8(read_all(path)), QString::fromUtf8(text) + j.line(fourth));

        // A new directory moves the file with the next record.
        j.journal.apply_settings(file_journal::logging_settings(j.file("c"), true));
        const qint64 moved = j.info("moved");
        QCOMPARE(QString::fromUtf8(read_all(j.file("c/" + log_name(j.day)))), j.line(moved));
    }

    void change_of_date_opens_a_new_file_and_rotates()
    {
        file_journal j;
        auto s = file_journal::logging_settings(j.dir.path(), true);
        s.delete_after = 2;
        j.journal.apply_settings(s);
        const QDate first_day = j.day;
        QVERIFY(j.dir.write(log_name(first_day.addDays(-2)), "old\n"));
        const qint64 before = j.info("before midnight");
        const QString before_line = j.line(before);

        j.set_day(first_day.addDays(1));
        const qint64 after = j.info("after midnight");
        QCOMPARE(QString::fromUtf8(read_all(j.file(log_name(j.day)))), j.line(after));
        // Yesterday's file is packed, the file now three days old deleted.
        QVERIFY(!QFile::exists(j.file(log_name(first_day))));
        QCOMPARE(QString::fromUtf8(utils::gunzip(read_all(j.file(log_name(first_day, ".log.gz"))))), before_line);
        QVERIFY(!QFile::exists(j.file(log_name(first_day.addDays(-2)))));
        QCOMPARE(QDir(j.dir.path()).entryList(QDir::Files).size(), 2);
    }

    // Log files hold account names and server addresses: whatever the process
    // umask allows, the log file (new or left by an earlier run) and the packed
    // files of rotation are readable by their owner only.
    void log_files_are_owner_only()
    {
        const mode_t saved = ::umask(022);
        file_journal j;
        const QString old_name = log_name(j.day.addDays(-1));
        const QString forced = j.file("forced");
        QVERIFY(j.dir.write("configured/" + old_name, "yesterday\n"));
        QVERIFY(j.dir.write("kept/" + log_name(j.day), "earlier run\n"));
        QVERIFY(QFile::setPermissions(j.file("kept/" + log_name(j.day)),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        auto s = file_journal::logging_settings(j.file("configured"), true);
        j.journal.apply_settings(s);
        j.journal.start();
        j.info("new file");
        j.journal.set_force_path(forced);
        j.journal.set_force_path(QString());
        j.journal.apply_settings(file_journal::logging_settings(j.file("kept"), true));
        j.info("appended");
        ::umask(saved);

        QCOMPARE(mode_of(j.file("configured/" + old_name + ".gz")), 0600);
        QVERIFY(!QFile::exists(j.file("configured/" + old_name)));
        QCOMPARE(mode_of(j.file("configured/" + log_name(j.day))), 0600);
        QCOMPARE(mode_of(forced + "/" + log_name(j.day)), 0600);
        QCOMPARE(mode_of(j.file("kept/" + log_name(j.day))), 0600);
        QVERIFY(read_all(j.file("kept/" + log_name(j.day))).startsWith("earlier run\n"));
    }

    void unopenable_file_switches_output_off()
    {
        file_journal j;
        QVERIFY(j.dir.write("plain", "a file, not a folder"));
        const QString folder = j.file("plain/logs");
        j.journal.apply_settings(file_journal::logging_settings(folder, true));
        QVERIFY(j.info("lost") > 0);
        j.info("not tried again");
        QCOMPARE(j.echoed, QStringList{QStringLiteral("Unable to open log file \"%1\", file output now disabled\n")
                                           .arg(folder + "/" + log_name(j.day))});
    }

    // A log file that stops taking records (a file-size limit here; a full disk is
    // told the same) is told once when writing fails and once when it works again;
    // no line is left cut, and the file marks where records are missing.
    void failing_writes_told_once_and_lines_kept_whole()
    {
        file_journal j;
        QStringList told;
        j.journal.set_file_write_listener([&told](const QString& path, bool failing, const QString& reason, qint64 lost) {
            told << QStringLiteral("%1 %2 %3 %4").arg(QFileInfo(path).fileName()).arg(failing).arg(!reason.isEmpty()).arg(lost);
        });
        j.journal.apply_settings(file_journal::logging_settings(j.dir.path(), true));
        const QString path = j.file(log_name(j.day));
        const qint64 first = j.info("before");
        const QString first_line = j.line(first);
        QCOMPARE(QFileInfo(path).size(), qint64(first_line.toUtf8().size()));

        rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size() + 100);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        j.info(QString(300, QLatin1Char('a')));
        j.info("lost too");
        j.info("and this");
        const qint64 size_while_full = QFileInfo(path).size();
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        const qint64 after = j.info("after");

        const QString name = log_name(j.day);
        QCOMPARE(told, (QStringList{name + " 1 1 0", name + " 0 0 3"}));
        QCOMPARE(size_while_full, qint64(first_line.toUtf8().size()));
        const QStringList lines = QString::fromUtf8(read_all(path)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0) + "\n", first_line);
        QVERIFY2(lines.at(1).endsWith(QStringLiteral("] [ warning] <Journal/journal>: 3 records could not be written "
                                                     "to this file before this one")),
                 qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2) + "\n", j.line(after));
        QCOMPARE(lines.at(3), QString());
    }

    // A link planted at a log file's name (today's or an old one) is never
    // written, chmodded, packed or removed: the file output goes off once, with
    // its line on standard output, and the link and its target stay as they were.
    void links_at_log_names_are_not_followed()
    {
        file_journal j;
        QVERIFY(j.dir.write("target", "not a log\n"));
        QVERIFY(QFile::setPermissions(j.file("target"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(QDir(j.dir.path()).mkdir("logs"));
        const QString today = j.file("logs/" + log_name(j.day));
        const QString yesterday = j.file("logs/" + log_name(j.day.addDays(-1)));
        const QString old = j.file("logs/" + log_name(j.day.addDays(-30)));
        for (const QString& link : {today, yesterday, old})
            QVERIFY(QFile::link(j.file("target"), link));

        auto s = file_journal::logging_settings(j.file("logs"), true);
        s.delete_after = 10;
        j.journal.apply_settings(s);
        j.journal.start();
        QVERIFY(j.info("secret line") > 0);
        j.info("not tried again");

        QCOMPARE(read_all(j.file("target")), QByteArray("not a log\n"));
        QCOMPARE(mode_of(j.file("target")), 0644);
        for (const QString& link : {today, yesterday, old})
            QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link));
        QVERIFY(!QFile::exists(yesterday + ".gz"));
        QCOMPARE(j.echoed, QStringList{QStringLiteral("Unable to open log file \"%1\", file output now disabled\n")
                                           .arg(today)});
    }

    // A log file name that holds something other than a regular file (here a
    // named pipe nobody reads) is refused at once instead of blocking.
    void a_pipe_at_the_log_name_is_refused()
    {
        file_journal j;
        QVERIFY(QDir(j.dir.path()).mkdir("logs"));
        const QString path = j.file("logs/" + log_name(j.day));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        j.journal.apply_settings(file_journal::logging_settings(j.file("logs"), true));
        QVERIFY(j.info("lost") > 0);
        QCOMPARE(j.echoed.size(), 1);
    }

    void forced_path_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("folder"); // under the temporary folder
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");

        QTest::newRow("set") << true << "forced/deep" << int(message_level::info)
                             << "Forcefully set log path to \"%1\"";
        QTest::newRow("unreachable") << true << "plain/forced" << int(message_level::warning)
                                     << "Unable to set forced log path to \"%1\": location access error";
        QTest::newRow("logging disabled") << false << "forced" << int(message_level::info)
                                          << "Forced log path to \"%1\", but logging is disabled";
    }

    void forced_path()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, folder);
        QFETCH(int, level);
        QFETCH(QString, text);

        file_journal j;
        QVERIFY(j.dir.write("plain", "a file, not a folder"));
        const QString configured = j.file("configured");
        j.journal.apply_settings(file_journal::logging_settings(configured, false));
        j.journal.set_enabled(enabled);
        const QString path = j.file(folder);
        j.journal.set_force_path(path);

        const logs::record r = j.journal.last_records(1).value(0);
        QCOMPARE(r.lines, QStringList{text.arg(path)});
        QCOMPARE(int(r.level), level);
        QCOMPARE(r.category, int(logs::category::journal));
        QCOMPARE(r.function, QStringLiteral("set_force_path"));
        QVERIFY(!QDir(configured).exists());

        const QString forced_file = path + "/" + log_name(j.day);
        const QString failure =
            QStringLiteral("Unable to open log file \"%1\", file output now disabled\n").arg(forced_file);
        if (!enabled) {
            QVERIFY(!QDir(path).exists());
            QVERIFY(j.echoed.isEmpty());
            return;
        }
        const qint64 next = j.info("next");
        if (level == int(message_level::warning)) {
            // Every record tries again, and says so.
            QCOMPARE(j.echoed, (QStringList{failure, failure, failure}));
            return;
        }
        // The forced file is written whatever "enable" says.
        QCOMPARE(QString::fromUtf8(read_all(forced_file)), j.line(r.id) + j.line(next));
        QVERIFY(j.echoed.isEmpty());

        // The same path again changes nothing; an empty one goes back to the configured
        // folder, which gets no file while file output is off.
        j.journal.set_force_path(path);
        QCOMPARE(j.journal.last_records(1).value(0).id, next);
        j.journal.set_force_path(QString());
        QCOMPARE(j.journal.last_records(1).value(0).lines, QStringList{"Forcefully set log path to \"\""});
        j.journal.apply_settings(file_journal::logging_settings(configured, true));
        const qint64 last = j.info("configured again");
        QCOMPARE(QString::fromUtf8(read_all(configured + "/" + log_name(j.day))), j.line(last));
        QCOMPARE(QString::fromUtf8(read_all(forced_file)), j.line(r.id) + j.line(next));
    }

    void log_directory()
    {
        testsupport::temp_dir dir;
        const QString nested = dir.file("x/y/z");
        QCOMPARE(logs::journal::log_directory(nested, false), nested);
        QVERIFY(!QDir(nested).exists());
        QCOMPARE(logs::journal::log_directory(nested, true), nested);
        QVERIFY(QDir(nested).exists());
        QCOMPARE(logs::journal::log_directory(QString(), false),
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    }
};

VELUNAR_TEST(log_files_test)
#include "test_log_files.moc"
