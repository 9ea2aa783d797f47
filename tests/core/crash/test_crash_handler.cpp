#include "core/crash/crash_handler.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <csignal>
#include <cstring>

namespace {

struct crash_run {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QDateTime started;
    QDateTime ended;
};

crash_run run_child(const QString& program, const QStringList& arguments, const QString& directory)
{
    crash_run run;
    QProcess child;
    child.setWorkingDirectory(directory);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    run.started = QDateTime::currentDateTimeUtc();
    child.start(program, arguments);
    if (!child.waitForFinished(testsupport::process_deadline_ms))
        child.kill();
    child.waitForFinished(5000);
    run.ended = QDateTime::currentDateTimeUtc();
    run.status = child.exitStatus();
    run.code = child.exitCode();
    return run;
}

} // namespace

class crash_handler_test : public QObject
{
    Q_OBJECT

private slots:
    void crash_leaves_report_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("function");
        QTest::newRow("abort") << "abort" << SIGABRT << "none, sent by process" << "crash_by_abort";
        QTest::newRow("null pointer") << "null" << SIGSEGV << "0x0\n" << "crash_by_null";
        QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "0x" << "crash_by_overflow";
    }

    void crash_leaves_report()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, address);
        QFETCH(QString, function);

        testsupport::temp_dir dir;
        const QString stem = dir.file(QStringLiteral("velunar"));
        const crash_run run = run_child(QStringLiteral(CRASH_CHILD_PATH), {mode, stem}, dir.path());

        // The signal still ends the process.
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, signal);

        const QStringList reports = QDir(dir.path()).entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral(R"(^velunar_(\d{8}_\d{6})\.dmp$)")).match(reports.first());
        QVERIFY2(name.hasMatch(), qPrintable(reports.first()));
        const QDateTime stamp = QDateTime::fromString(name.captured(1), QStringLiteral("yyyyMMdd_hhmmss"));
        QVERIFY(stamp.isValid());
        const QDateTime crashed(stamp.date(), stamp.time(), Qt::UTC);
        QVERIFY2(crashed >= run.started.addSecs(-1) && crashed <= run.ended.addSecs(1),
                 qPrintable(crashed.toString(Qt::ISODate)));

        QFile file(dir.file(reports.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const QString report = QString::fromUtf8(file.readAll());
        const QString signal_line = QStringLiteral("Signal: %1 (%2)\n").arg(signal).arg(
            signal == SIGABRT ? QStringLiteral("SIGABRT") : QStringLiteral("SIGSEGV"));
        QVERIFY2(report.contains(signal_line), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Faulting address: ") + address), qPrintable(report));
        const int backtrace = report.indexOf(QStringLiteral("Backtrace:\n"));
        QVERIFY2(backtrace > 0, qPrintable(report));
        // Frames of the crashing code, with the executable and the function's name.
        const QString frames = report.mid(backtrace);
        QVERIFY2(frames.contains(QStringLiteral("crash_child(") + function), qPrintable(report));
        if (mode != QLatin1String("overflow")) // too deep to reach main
            QVERIFY2(frames.contains(QStringLiteral("crash_child(main+")), qPrintable(report));
    }

    void default_report_is_named_after_executable()
    {
        testsupport::temp_dir dir;
        const QString program = dir.file(QStringLiteral("velunar"));
        QVERIFY(QFile::copy(QStringLiteral(CRASH_CHILD_PATH), program));
        // Run from elsewhere: the name comes from the executable, not the working folder.
        testsupport::temp_dir elsewhere;
        const crash_run run = run_child(program, {QStringLiteral("null")}, elsewhere.path());
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGSEGV);
        const QStringList reports = QDir(dir.path()).entryList({QStringLiteral("velunar_*.dmp")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().size(), QStringLiteral("velunar").size() + 20);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void uncreatable_report_is_skipped()
    {
        testsupport::temp_dir dir;
        const QString stem = dir.file(QStringLiteral("missing/velunar"));
        const crash_run run = run_child(QStringLiteral(CRASH_CHILD_PATH), {QStringLiteral("abort"), stem}, dir.path());
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGABRT);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A report never writes through a name that exists already, a symbolic link
    // planted there above all: it takes the next free name, "_1", "_2" … before
    // ".dmp".
    void existing_name_is_never_written_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("taken"); // numbered names taken as well
        QTest::newRow("planted symbolic link") << true << 0;
        QTest::newRow("earlier reports") << false << 1;
    }

    void existing_name_is_never_written()
    {
        QFETCH(bool, link);
        QFETCH(int, taken);
        testsupport::temp_dir dir;
        const QString stem = dir.file(QStringLiteral("velunar"));
        const QString victim = dir.file(QStringLiteral("victim.txt"));
        QVERIFY(dir.write(QStringLiteral("victim.txt"), "keep me"));

        // Every name the crash may take in the next minute is taken.
        QStringList planted;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (qint64 t = now - 2; t <= now + 60; ++t) {
            char suffix[crash::dump_name_suffix_buffer];
            crash::dump_name_suffix(static_cast<std::time_t>(t), suffix);
            const QString name = stem + QString::fromLatin1(suffix);
            for (int number = 0; number <= taken; ++number) {
                QString numbered = name;
                if (number > 0)
                    numbered.insert(numbered.size() - 4, QStringLiteral("_%1").arg(number));
                QVERIFY(link ? QFile::link(victim, numbered) : dir.write(QFileInfo(numbered).fileName(), "earlier"));
                planted << numbered;
            }
        }

        const crash_run run = run_child(QStringLiteral(CRASH_CHILD_PATH), {QStringLiteral("abort"), stem}, dir.path());
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGABRT);

        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        for (const QString& name : planted) {
            const QFileInfo info(name);
            QCOMPARE(info.isSymLink(), link);
            if (!link) {
                QFile earlier(name);
                QVERIFY(earlier.open(QIODevice::ReadOnly));
                QCOMPARE(earlier.readAll(), QByteArray("earlier"));
            }
        }
        const QString next = QStringLiteral("_%1.dmp").arg(taken + 1);
        const QStringList reports = QDir(dir.path()).entryList({QStringLiteral("velunar_*") + next}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^velunar_\d{8}_\d{6})") + QRegularExpression::escape(next) + '$')
                    .match(reports.first())
                    .hasMatch());
        const QFileInfo report(dir.file(reports.first()));
        QVERIFY(!report.isSymLink());
        QCOMPARE(report.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QFile file(report.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Signal: 6 (SIGABRT)\n"));
    }

    void name_suffix_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("example") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("leap day 2000") << QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("after leap day 2024")
            << QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("no leap day 2100") << QDateTime(QDate(2100, 3, 1), QTime(0, 0, 1), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("new year's eve") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(12, 30, 5), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(1, 2, 3), Qt::UTC).toSecsSinceEpoch();
    }

    void name_suffix()
    {
        QFETCH(qint64, time);
        char suffix[crash::dump_name_suffix_buffer];
        std::memset(suffix, 'x', sizeof(suffix));
        const std::size_t length = crash::dump_name_suffix(static_cast<std::time_t>(time), suffix);
        QCOMPARE(length, crash::dump_name_suffix_length);
        QCOMPARE(suffix[length], '\0');
        const QString expected =
            QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("'_'yyyyMMdd'_'hhmmss'.dmp'"));
        QCOMPARE(QString::fromLatin1(suffix), expected);
    }
};

VELUNAR_TEST(crash_handler_test)
#include "test_crash_handler.moc"
