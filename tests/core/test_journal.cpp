#include "core/logs/journal.h"
#include "core/mixins/logging/reader.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using logs::message_level;

namespace {

// Collects what the journal tells its readers.
class recording_reader : public mixins::logging::reader
{
public:
    explicit recording_reader(const QString& name = QStringLiteral("recorder"))
        : reader(logs::category::view, name)
    {
    }
    void cleared() override { ++clears; }
    void record_added(const logs::record& r) override { added << r; }
    void record_updated(const logs::record& r) override { updated << r; }

    QList<logs::record> added;
    QList<logs::record> updated;
    int clears = 0;
};

// A journal that echoes into a list instead of standard output.
struct captured_journal {
    logs::journal journal;
    QStringList echoed;
    captured_journal()
    {
        journal.set_output([this](const QString& text) { echoed << text; });
    }
    qint64 info(const QString& text, int flags = logs::flag::merge)
    {
        return journal.add(message_level::info, logs::category::core, QString(), QStringLiteral("f"), text, flags);
    }
};

} // namespace

class journal_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::use_russian_locale();
        // start() rotates the log files of the default folder.
        QStandardPaths::setTestModeEnabled(true);
    }

    void ids_start_at_one_and_are_never_reused()
    {
        captured_journal c;
        QCOMPARE(c.info(QStringLiteral("a")), 1);
        QCOMPARE(c.info(QStringLiteral("b")), 2);
        c.journal.clear();
        QCOMPARE(c.journal.count(), 0);
        QCOMPARE(c.info(QStringLiteral("c")), 3);
    }

    void merge_folds_identical_last_record()
    {
        captured_journal c;
        recording_reader reader;
        c.journal.register_client(&reader);
        reader.added.clear();
        const qint64 before = c.journal.count();

        QCOMPARE(c.info(QStringLiteral("same")), before + 1);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(c.info(QStringLiteral("same")), 0);
        QCOMPARE(c.journal.count(), before + 1);
        const logs::record held = c.journal.last_records(1).first();
        QCOMPARE(held.repeats, 9);
        QCOMPARE(reader.added.size(), 1);
        QCOMPARE(reader.updated.size(), 9);
        QCOMPARE(reader.updated.last().repeats, 9);
        // Every repeat is echoed, with the id it would have had.
        const QStringList repeats = c.echoed.filter(QStringLiteral("same"));
        QCOMPARE(repeats.size(), 10);

        // Without the flag the same text is a new record.
        QVERIFY(c.info(QStringLiteral("same"), 0) > 0);
        // Equal to an older record but not to the last one: a new record.
        c.info(QStringLiteral("other"));
        QVERIFY(c.info(QStringLiteral("same")) > 0);
        c.journal.unregister_client(&reader);
    }

    void trimming_keeps_the_newest()
    {
        captured_journal c;
        c.journal.set_max_count(3);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(c.info(QString::number(i)), i);
        QCOMPARE(c.journal.count(), 3);
        QVERIFY(c.journal.get_record(1).is_empty());
        QVERIFY(!c.journal.get_record(1).first_time.isValid());
        QVERIFY(!c.journal.update_record(1, QStringLiteral("x")));
        QCOMPARE(c.journal.get_record(2).lines, QStringList{QStringLiteral("2")});
        QCOMPARE(c.info(QStringLiteral("5")), 5);
        QCOMPARE(c.journal.last_records(10).first().id, 3);
    }

    void no_limit_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("minus one") << qint64(-1);
    }
    void no_limit()
    {
        QFETCH(qint64, limit);
        captured_journal c;
        c.journal.set_max_count(limit);
        for (int i = 0; i < 20; ++i)
            c.info(QString::number(i));
        QCOMPARE(c.journal.count(), 20);
    }

    void queries()
    {
        captured_journal c;
        for (int i = 1; i <= 12; ++i) {
            c.journal.add(i % 2 ? message_level::debug : message_level::error,
                          i % 3 ? logs::category::core : logs::category::api, QString(), QString(),
                          QString::number(i), 0);
        }
        const QList<logs::record> all = c.journal.last_records(5000);
        QCOMPARE(all.size(), 12);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(all.at(i).id, i + 1);
        QCOMPARE(c.journal.last_records(2).first().id, 11);
        QCOMPARE(c.journal.last_records(0).size(), 0);

        const QList<logs::record> errors = c.journal.records(3, 9, message_level::error);
        QCOMPARE(errors.size(), 3); // 4, 6, 8
        QCOMPARE(errors.first().id, 4);
        const QList<logs::record> api = c.journal.records_by_category(logs::category::api, 1, 12, message_level::trace);
        QCOMPARE(api.size(), 4); // 3, 6, 9, 12
        QCOMPARE(api.last().id, 12);
    }

    void update_replaces_lines()
    {
        captured_journal c;
        recording_reader reader;
        c.journal.register_client(&reader);
        const qint64 id = c.journal.add(message_level::debug, logs::category::api, QString(), QStringLiteral("post"),
                                        QStringLiteral("posted"), logs::flag::show_id);
        const QDateTime first = c.journal.get_record(id).first_time;
        c.echoed.clear();
        QVERIFY(c.journal.update_record_lines(id, {QStringLiteral("done\nin 5 ms")}));
        const logs::record r = c.journal.get_record(id);
        QCOMPARE(r.lines, (QStringList{QStringLiteral("done"), QStringLiteral("in 5 ms")}));
        QCOMPARE(r.first_time, first);
        QVERIFY(r.last_time >= first);
        QCOMPARE(reader.updated.size(), 1);
        QCOMPARE(c.echoed.size(), 1);
        QVERIFY(c.echoed.first().endsWith(QStringLiteral("in 5 ms *updated*\n")));
        QVERIFY(c.echoed.first().contains(QStringLiteral("[%1] done").arg(id, 7)));
        c.journal.unregister_client(&reader);
    }

    void stdout_echo()
    {
        captured_journal c;
        c.info(QStringLiteral("hello"));
        QCOMPARE(c.echoed.size(), 1);
        QVERIFY(c.echoed.first().endsWith(QStringLiteral("<Core>: hello\n")));

        c.journal.set_stdout_limit(10);
        c.info(QStringLiteral("a long message"));
        QCOMPARE(c.echoed.last().size(), 10 + 13);
        QVERIFY(c.echoed.last().endsWith(QStringLiteral(" *truncated*\n")));

        // A negative limit from a hand-edited debug file is no limit.
        c.journal.set_stdout_limit(-5);
        c.info(QStringLiteral("whole"));
        QVERIFY(c.echoed.last().endsWith(QStringLiteral("<Core>: whole\n")));

        c.journal.set_stdout_enabled(false);
        c.info(QStringLiteral("quiet"));
        QCOMPARE(c.echoed.size(), 3);
    }

    void enable_and_disable()
    {
        captured_journal c;
        c.journal.set_enabled(false);
        c.journal.set_enabled(false);
        QCOMPARE(c.info(QStringLiteral("lost")), 0);
        const QList<logs::record> all = c.journal.last_records(10);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().lines, QStringList{QStringLiteral("Logging disabled")});
        QCOMPARE(all.first().category, int(logs::category::journal));
        QCOMPARE(all.first().function, QStringLiteral("set_enabled"));
        QCOMPARE(all.first().level, message_level::info);
        c.journal.set_enabled(true);
        QCOMPARE(c.journal.last_records(1).first().lines, QStringList{QStringLiteral("Logging enabled")});
        QVERIFY(c.info(QStringLiteral("kept")) > 0);
    }

    void debug_json()
    {
        captured_journal c;
        const QJsonDocument doc(QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
        const qint64 indented = c.journal.debug_json(logs::category::api, QString(), QStringLiteral("f"), doc, true);
        QCOMPARE(c.journal.get_record(indented).lines.size(), 4);
        QCOMPARE(c.journal.get_record(indented).flags, int(logs::flag::json));
        const qint64 compact = c.journal.debug_json(logs::category::api, QString(), QStringLiteral("f"), doc, false);
        QCOMPARE(c.journal.get_record(compact).lines, QStringList{QStringLiteral("{\"a\":1,\"b\":2}")});
        QCOMPARE(c.journal.get_record(compact).flags, int(logs::flag::merge));
    }

    void readers_registration()
    {
        captured_journal c;
        recording_reader reader(QStringLiteral("viewer"));
        QVERIFY(c.journal.register_client(&reader));
        QCOMPARE(c.journal.last_records(1).first().lines, QStringList{QStringLiteral("Registered client View/viewer")});
        QVERIFY(!c.journal.register_client(&reader));
        QCOMPARE(c.journal.last_records(1).first().lines,
                 QStringList{QStringLiteral("Already registered client View/viewer")});
        QCOMPARE(c.journal.last_records(1).first().level, message_level::error);

        c.journal.clear();
        QCOMPARE(reader.clears, 1);
        QVERIFY(c.journal.unregister_client(&reader));
        QCOMPARE(c.journal.last_records(1).first().lines,
                 QStringList{QStringLiteral("Client View/viewer successfully removed")});
        QVERIFY(!c.journal.unregister_client(&reader));
        QCOMPARE(c.journal.last_records(1).first().lines, QStringList{QStringLiteral("Client View/viewer is not registered")});
        const int seen = reader.added.size();
        c.info(QStringLiteral("after"));
        QCOMPARE(reader.added.size(), seen);
    }

    void memory_is_counted_after_recomputation()
    {
        captured_journal c;
        const qint64 id = c.journal.add(message_level::info, 6, QString(), QString(), QStringLiteral("ab\nж"), 0);
        QCOMPARE(c.journal.memory(), 0);
        c.journal.recompute_memory();
        QCOMPARE(c.journal.memory(), 316);
        c.journal.update_record(id, QStringLiteral("abcdefgh"));
        QCOMPARE(c.journal.memory(), 316);
        c.journal.recompute_memory();
        QCOMPARE(c.journal.memory(), 320);
        c.journal.set_max_count(1);
        c.info(QStringLiteral("x"));
        QCOMPARE(c.journal.memory(), 0); // the dropped record took its bytes with it
        c.journal.start();
        QTRY_COMPARE_WITH_TIMEOUT(c.journal.memory(), 313, 2000);
    }

    void counters_and_params()
    {
        captured_journal c;
        QCOMPARE(c.journal.counters().at(1).value, QStringLiteral("0"));
        for (int i = 0; i < 1001; ++i)
            c.info(QString::number(i));
        c.journal.recompute_memory();
        const auto counters = c.journal.counters();
        QCOMPARE(counters.size(), 3);
        QCOMPARE(counters.at(0).name, QStringLiteral("count"));
        QCOMPARE(counters.at(0).value, QStringLiteral("1\u00a0001 запись"));
        QCOMPARE(counters.at(1).caption, QStringLiteral("ID последней записи"));
        QCOMPARE(counters.at(1).value, QStringLiteral("1\u00a0001"));
        QCOMPARE(counters.at(2).name, QStringLiteral("memory"));
        QVERIFY(counters.at(2).value.endsWith(QStringLiteral(" КБ")));

        const auto params = c.journal.params();
        QCOMPARE(params.size(), 3);
        QCOMPARE(params.at(0).value, QStringLiteral("максимальное"));
        QCOMPARE(params.at(1).value, QStringLiteral("н/д"));
        QCOMPARE(params.at(2).value, QStringLiteral("включено"));
    }

    void uptime_text_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day hour minute second") << 90061u << QStringLiteral("1 день, 01:01:01");
        QTest::newRow("zero") << 0u << QStringLiteral("0 дней, 00:00:00");
        QTest::newRow("minute") << 61u << QStringLiteral("0 дней, 00:01:01");
        QTest::newRow("200 days") << 200u * 86400u + 1u << QStringLiteral("200 дней, 00:00:01");
        QTest::newRow("3 days") << 3u * 86400u + 86399u << QStringLiteral("3 дня, 23:59:59");
    }
    void uptime_text()
    {
        QFETCH(uint, seconds);
        QFETCH(QString, expected);
        QCOMPARE(logs::uptime_text(seconds), expected);
    }

    void helpers_of_the_process_journal()
    {
        logs::journal* j = logs::journal::instance();
        QCOMPARE(j, logs::journal::instance());
        j->set_stdout_enabled(false);
        logs::old_log(QStringLiteral("legacy"));
        const logs::record r = j->last_records(1).first();
        QCOMPARE(r.category, int(logs::category::old_log));
        QCOMPARE(r.level, message_level::debug);
        QCOMPARE(r.lines, QStringList{QStringLiteral("legacy")});
        QVERIFY(j->uptime() >= 0);

        const QString prefixed = logs::with_time_prefix(QStringLiteral("text"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}\\.\\d{3} text $")).match(prefixed).hasMatch());
    }
};

VELUNAR_TEST(journal_test)
#include "test_journal.moc"
