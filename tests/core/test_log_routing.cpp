#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "core/mixins/logging/reader.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

using logs::message_level;

namespace {

logs::journal* journal()
{
    return logs::journal::instance();
}

void ffmpeg_log(void* context, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logs::ffmpeg_log_callback(context, level, format, args);
    va_end(args);
}

// A reader that writes to the journal from inside its callbacks, as a
// journal viewer would when a widget it touches emits a Qt warning.
class warning_reader : public mixins::logging::reader
{
public:
    explicit warning_reader(bool always)
        : reader(logs::category::view, QStringLiteral("warner"))
        , always(always)
    {
    }
    void record_added(const logs::record& r) override
    {
        ++added;
        if (always || r.lines.value(0) == QStringLiteral("trigger"))
            qWarning("reader saw record %lld", static_cast<long long>(r.id));
    }
    void record_updated(const logs::record&) override
    {
        ++updated;
        if (always)
            qWarning("reader saw an update");
    }
    bool always;
    int added = 0;
    int updated = 0;
};

} // namespace

class log_routing_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        journal()->set_stdout_enabled(false);
        logs::install_log_routing();
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void ffmpeg_levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("expected"); // -1: dropped
        QTest::newRow("panic") << AV_LOG_PANIC << int(message_level::critical);
        QTest::newRow("fatal") << AV_LOG_FATAL << int(message_level::critical);
        QTest::newRow("error") << AV_LOG_ERROR << int(message_level::error);
        QTest::newRow("warning") << AV_LOG_WARNING << int(message_level::warning);
        QTest::newRow("info") << AV_LOG_INFO << int(message_level::info);
        QTest::newRow("unlisted 31") << 31 << int(message_level::trace);
        QTest::newRow("verbose dropped") << AV_LOG_VERBOSE << -1;
        QTest::newRow("debug dropped") << AV_LOG_DEBUG << -1;
        QTest::newRow("trace dropped") << AV_LOG_TRACE << -1;
    }
    void ffmpeg_levels()
    {
        QFETCH(int, level);
        QFETCH(int, expected);
        QCOMPARE(av_log_get_level(), AV_LOG_INFO);
        const qint64 before = testsupport::last_journal_id();
        int context = 0;
        ffmpeg_log(&context, level, "level %d message\n", level);
        const QList<logs::record> got = testsupport::journal_records_since(before, logs::category::ffmpeg);
        if (expected < 0) {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got.size(), 1);
        QCOMPARE(int(got.first().level), expected);
        QCOMPARE(got.first().lines, QStringList{QStringLiteral("level %1 message").arg(level)});
        QCOMPARE(got.first().source, QString::asprintf("%p", static_cast<void*>(&context)));
        QVERIFY(got.first().function.isEmpty());
    }

    void ffmpeg_text_shapes()
    {
        const qint64 before = testsupport::last_journal_id();
        int context = 0;
        ffmpeg_log(&context, AV_LOG_WARNING, "two lines\n\n");
        ffmpeg_log(&context, AV_LOG_WARNING, "again");
        ffmpeg_log(&context, AV_LOG_WARNING, "again");
        const QList<logs::record> got = testsupport::journal_records_since(before, logs::category::ffmpeg);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).lines, (QStringList{QStringLiteral("two lines"), QString()}));
        QCOMPARE(got.at(1).repeats, 1);
    }

    void real_ffmpeg_call_is_routed()
    {
        // Through FFmpeg's own av_log, which calls the installed callback.
        const qint64 before = testsupport::last_journal_id();
        av_log(nullptr, AV_LOG_WARNING, "routed warning %s\n", "here");
        QList<logs::record> got = testsupport::journal_records_since(before, logs::category::ffmpeg);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().level, message_level::warning);
        QCOMPARE(got.first().lines, QStringList{QStringLiteral("routed warning here")});
        QCOMPARE(logs::category_name(got.first().category), QStringLiteral("- FFmpeg -"));

        // A malformed input: the demuxer reports its trouble through the callback.
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("broken.ts"), QByteArray("garbage that is not a transport stream")));
        const qint64 mark = testsupport::last_journal_id();
        AVFormatContext* ctx = nullptr;
        const int rc = avformat_open_input(&ctx, dir.file(QStringLiteral("broken.ts")).toUtf8().constData(),
                                           av_find_input_format("mpegts"), nullptr);
        if (rc >= 0)
            avformat_close_input(&ctx);
        got = testsupport::journal_records_since(mark, logs::category::ffmpeg);
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.first().level, message_level::warning);
        QVERIFY2(got.first().lines.first().startsWith(QStringLiteral("Could not detect TS packet size")),
                 qPrintable(got.first().lines.first()));
        QVERIFY(got.first().source.startsWith(QStringLiteral("0x")));
    }

    void qt_messages()
    {
        const qint64 before = testsupport::last_journal_id();
        qWarning("careful");
        qInfo("note");
        qCritical("bad");
        const QList<logs::record> got = testsupport::journal_records_since(before, logs::category::qt);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).level, message_level::warning);
        QCOMPARE(got.at(0).lines, QStringList{QStringLiteral("careful")});
        QVERIFY(got.at(0).source.isEmpty());
        QCOMPARE(logs::category_name(got.at(0).category), QStringLiteral("- Qt -"));
        QCOMPARE(got.at(1).level, message_level::info);
        QCOMPARE(got.at(2).level, message_level::error);
    }

    void qt_fatal_is_stored_then_aborts()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            const int out = fds[1];
            journal()->set_output([out](const QString& text) {
                const QByteArray bytes = text.toUtf8();
                [[maybe_unused]] auto n = ::write(out, bytes.constData(), static_cast<size_t>(bytes.size()));
            });
            journal()->set_stdout_enabled(true);
            qFatal("fatal %d", 42);
            ::_exit(0); // not reached
        }
        ::close(fds[1]);
        QByteArray echoed;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            echoed.append(buffer, static_cast<int>(n));
        ::close(fds[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGABRT);
        QVERIFY2(echoed.contains("[critical] <- Qt ->: fatal 42"), echoed.constData());
    }

    void warning_inside_a_reader_is_kept()
    {
        warning_reader reader(false);
        QVERIFY(journal()->register_client(&reader));
        reader.added = 0;
        const qint64 id = journal()->add(message_level::info, logs::category::core, QString(), QString(),
                                         QStringLiteral("trigger"), 0);
        QVERIFY(id > 0);
        // The warning raised while the journal held its lock is stored right after.
        const logs::record next = journal()->get_record(id + 1);
        QCOMPARE(next.lines, QStringList{QStringLiteral("reader saw record %1").arg(id)});
        QCOMPARE(next.category, int(logs::category::qt));
        QCOMPARE(next.level, message_level::warning);
        QCOMPARE(reader.added, 2);
        QVERIFY(journal()->unregister_client(&reader));
    }

    void reader_that_always_warns_terminates()
    {
        warning_reader reader(true);
        QVERIFY(journal()->register_client(&reader));
        reader.added = 0;
        const qint64 id = journal()->add(message_level::info, logs::category::core, QString(), QString(),
                                         QStringLiteral("loop"), 0);
        QVERIFY(id > 0);
        QVERIFY(reader.added >= 2);
        QVERIFY(reader.added < 100);
        QVERIFY(journal()->unregister_client(&reader));
        // The journal still works afterwards.
        QVERIFY(journal()->add(message_level::info, logs::category::core, QString(), QString(),
                               QStringLiteral("after"), 0) > 0);
    }
};

VELUNAR_TEST(log_routing_test)
#include "test_log_routing.moc"
