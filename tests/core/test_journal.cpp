#include "core/logs/journal.h"
#include "core/mixins/logging/reader.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSemaphore>

#include <QtTest/QtTest>

#include <atomic>
#include <thread>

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

// Keeps the copy the journal hands over, as the journal viewer does.
class taking_reader : public recording_reader
{
public:
    using recording_reader::recording_reader;
    void take_added(logs::record&& r) override { taken << std::move(r); }

    QList<logs::record> taken;
};

// Once armed, waits inside its first call (made with the journal's lock held)
// until released, at most 10 s.
class blocking_reader : public mixins::logging::reader
{
public:
    blocking_reader(QSemaphore& inside, QSemaphore& release)
        : reader(logs::category::view, QStringLiteral("blocking"))
        , inside(inside)
        , release(release)
    {
    }
    void cleared() override {}
    void record_updated(const logs::record&) override {}
    void record_added(const logs::record&) override
    {
        if (!armed.exchange(false))
            return;
        inside.release();
        release.tryAcquire(1, 10000);
    }

    std::atomic<bool> armed{false};

private:
    QSemaphore& inside;
    QSemaphore& release;
};

// Every field, where record's == compares the text and origin only.
bool same_record(const logs::record& a, const logs::record& b)
{
    return a == b && a.id == b.id && a.flags == b.flags && a.memory == b.memory && a.repeats == b.repeats
           && a.first_time == b.first_time && a.last_time == b.last_time
           && a.first_time.offsetFromUtc() == b.first_time.offsetFromUtc();
}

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

    // The bound lowered, raised and lifted while records come in: the held records
    // stay the newest ones in id order, found by id, and the memory counter stays
    // their sum, whichever way the held records were replaced or dropped.
    void changing_bounds_keep_the_newest_in_order()
    {
        captured_journal c;
        qint64 last = 0;
        const auto add = [&c, &last](int n) {
            for (int i = 0; i < n; ++i) {
                last = c.info(QStringLiteral("record %1 %2").arg(last + 1).arg(QString(int(last % 7), QLatin1Char('x'))));
                QVERIFY(last > 0);
            }
        };
        const auto check = [&c, &last](qint64 held) {
            QCOMPARE(c.journal.count(), held);
            const QList<logs::record> all = c.journal.last_records(1000);
            QCOMPARE(qint64(all.size()), held);
            qint64 sum = 0;
            for (int i = 0; i < all.size(); ++i) {
                const qint64 id = last - held + 1 + i;
                QCOMPARE(all.at(i).id, id);
                QVERIFY(all.at(i).lines.first().startsWith(QStringLiteral("record %1 ").arg(id)));
                QCOMPARE(c.journal.get_record(id).id, id);
                sum += all.at(i).memory;
            }
            QVERIFY(c.journal.get_record(last - held).is_empty());
            QCOMPARE(c.journal.memory(), sum);
            QVERIFY(c.journal.update_record(last, QStringLiteral("record %1 updated").arg(last)));
            QCOMPARE(c.journal.memory(), sum - all.last().memory + c.journal.get_record(last).memory);
        };
        add(7);
        check(7);
        c.journal.set_max_count(4);
        add(1);
        check(4);
        add(5);
        check(4);
        c.journal.set_max_count(6);
        add(1);
        check(5);
        add(4);
        check(6);
        c.journal.set_max_count(0);
        add(9);
        check(15);
        c.journal.set_max_count(3);
        add(2);
        check(3);
        c.journal.clear();
        add(2);
        check(2);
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

        // Ids compare as unsigned numbers: -1 is past every id.
        QCOMPARE(c.journal.records(0, -1, message_level::trace).size(), 12);
        const QList<logs::record> late_errors = c.journal.records(5, -1, message_level::error);
        QCOMPARE(late_errors.size(), 4); // 6, 8, 10, 12
        QCOMPARE(late_errors.first().id, 6);
        QCOMPARE(late_errors.last().id, 12);
        QCOMPARE(c.journal.records(-1, -1, message_level::trace).size(), 0);
        QCOMPARE(c.journal.records(13, -1, message_level::trace).size(), 0);
        QCOMPARE(c.journal.records_by_category(logs::category::api, 0, -1, message_level::trace).size(), 4);
        const QList<logs::record> late_api =
            c.journal.records_by_category(logs::category::api, 5, -1, message_level::error);
        QCOMPARE(late_api.size(), 2); // 6, 12
        QCOMPARE(late_api.first().id, 6);

        // After trimming and clearing the ids go on where they were.
        c.journal.set_max_count(5);
        c.journal.add(message_level::error, logs::category::api, QString(), QString(), QStringLiteral("13"), 0);
        QCOMPARE(c.journal.records(0, -1, message_level::trace).first().id, 9);
        QCOMPARE(c.journal.records(3, 10, message_level::trace).size(), 2);
        QCOMPARE(c.journal.get_record(8).is_empty(), true);
        QCOMPARE(c.journal.get_record(13).lines, QStringList{QStringLiteral("13")});
        c.journal.clear();
        QCOMPARE(c.journal.records(0, -1, message_level::trace).size(), 0);
        QVERIFY(c.journal.get_record(13).is_empty());
        QCOMPARE(c.info(QStringLiteral("14")), 14);
        QCOMPARE(c.journal.records(0, -1, message_level::trace).first().id, 14);
        QCOMPARE(c.journal.get_record(14).lines, QStringList{QStringLiteral("14")});
        QVERIFY(c.journal.get_record(13).is_empty());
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

    // A picture in base64 (an event's "Image") is named by its kind and size, in
    // arrays too; short texts and texts that are no base64 stay as they are.
    void debug_json_names_pictures()
    {
        captured_journal c;
        QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
        jpeg += QByteArray(3000, 'x');
        const QString picture = QString::fromLatin1(jpeg.toBase64());
        const QString other = QString::fromLatin1(QByteArray(600, 'y').toBase64());
        const QString words = QString(400, QLatin1Char('a')) + QStringLiteral(" и");
        const QJsonDocument doc(QJsonObject{
            {QStringLiteral("ID"), 7},
            {QStringLiteral("Param"), QJsonObject{{QStringLiteral("Image"), picture}, {QStringLiteral("Plate"), QStringLiteral("А123ВС")}}},
            {QStringLiteral("List"), QJsonArray{other, words}},
        });
        const qint64 id = c.journal.debug_json(logs::category::api, QString(), QStringLiteral("f"), doc, false);
        const QString line = c.journal.get_record(id).lines.join(QLatin1Char('\n'));
        QVERIFY2(line.contains(QStringLiteral("\"Image\":\"<JPEG picture, 3004 bytes>\"")), qPrintable(line.left(300)));
        QVERIFY2(line.contains(QStringLiteral("\"<base64 data, 600 bytes>\"")), qPrintable(line.left(300)));
        QVERIFY(line.contains(words));
        QVERIFY(line.contains(QStringLiteral("А123ВС")));
        QVERIFY(!line.contains(picture.left(40)));
        QVERIFY(line.size() < 1000);
        // A document without such texts is written as it is.
        const QJsonDocument plain(QJsonObject{{QStringLiteral("a"), QString(300, QLatin1Char('-'))}});
        const qint64 kept = c.journal.debug_json(logs::category::api, QString(), QStringLiteral("f"), plain, false);
        QCOMPARE(c.journal.get_record(kept).lines.first(), QString::fromUtf8(plain.toJson(QJsonDocument::Compact)));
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

    // A reader that keeps the journal's copy and one that copies what it is shown get
    // the same records, each equal in every field to the one held, once each.
    void readers_get_the_stored_record()
    {
        captured_journal c;
        taking_reader taking(QStringLiteral("taking"));
        recording_reader copying(QStringLiteral("copying"));
        QVERIFY(c.journal.register_client(&taking));
        QVERIFY(c.journal.register_client(&copying));
        taking.taken.clear();
        copying.added.clear();

        QList<qint64> ids;
        ids << c.info(QStringLiteral("first")) << c.info(QStringLiteral("two\nlines"), 0);
        ids << c.journal.add(message_level::error, logs::category::api, QStringLiteral("src"), QString(),
                             QStringLiteral("third"), logs::flag::show_id);
        ids << c.info(QStringLiteral("third"));
        QCOMPARE(ids.last(), ids.at(2) + 1);
        // Folded into the last one: an update, not an addition.
        QCOMPARE(c.info(QStringLiteral("third")), qint64(0));

        QCOMPARE(taking.added.size(), 0);
        QCOMPARE(taking.taken.size(), ids.size());
        QCOMPARE(copying.added.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            logs::record held = c.journal.get_record(ids.at(i));
            QCOMPARE(held.id, ids.at(i));
            // As it was when added, before the repeat.
            held.repeats = 0;
            QVERIFY2(same_record(taking.taken.at(i), held), qPrintable(QString::number(i)));
            QVERIFY2(same_record(copying.added.at(i), held), qPrintable(QString::number(i)));
        }
        QCOMPARE(copying.added.at(1).lines, (QStringList{QStringLiteral("two"), QStringLiteral("lines")}));
        // The folded repeat is shown to both as an update of the held record.
        QCOMPARE(taking.updated.size(), 1);
        QCOMPARE(copying.updated.size(), 1);
        QVERIFY(same_record(taking.updated.first(), c.journal.get_record(ids.last())));
        QCOMPARE(taking.updated.first().repeats, qint64(1));
    }

    // The memory counter is the sum of the held records' estimates at every moment:
    // a record counts when stored, again when changed, and no more once dropped.
    void memory_is_the_sum_of_the_held_records()
    {
        captured_journal c;
        const auto sum = [&c] {
            qint64 bytes = 0;
            for (const logs::record& r : c.journal.last_records(1000))
                bytes += r.memory;
            return bytes;
        };
        const qint64 id = c.journal.add(message_level::info, 6, QString(), QString(), QStringLiteral("ab\nж"), 0);
        QCOMPARE(c.journal.get_record(id).memory, 316);
        QCOMPARE(c.journal.memory(), 316);
        c.journal.update_record(id, QStringLiteral("abcdefgh"));
        QCOMPARE(c.journal.memory(), 320);
        // A repeat folds into the last record and counts nothing.
        c.info(QStringLiteral("x"));
        c.info(QStringLiteral("x"));
        QCOMPARE(c.journal.memory(), 320 + 313);
        QCOMPARE(c.journal.memory(), sum());
        c.journal.set_max_count(1);
        c.info(QStringLiteral("y"));
        QCOMPARE(c.journal.memory(), 313); // the dropped records took their bytes with them
        QCOMPARE(c.journal.memory(), sum());
        c.journal.set_max_count(-1);
        for (int i = 0; i < 20; ++i)
            c.info(QStringLiteral("line %1\nжж").arg(i));
        QVERIFY(c.journal.update_record(c.journal.last_records(1).first().id, QStringLiteral("short")));
        QCOMPARE(c.journal.memory(), sum());
        c.journal.clear();
        QCOMPARE(c.journal.memory(), 0);
        c.info(QStringLiteral("z"));
        QCOMPARE(c.journal.memory(), 313);
        // The estimate counts UTF-8 bytes: two, three and four per character, and a
        // lone surrogate as the one byte it is written as.
        QString mixed = QStringLiteral("ж€");
        mixed += QChar(0xD83D);
        mixed += QChar(0xDE00);
        mixed += QChar(0xD800);
        const qint64 wide = c.journal.add(message_level::info, 6, QString(), QString(), mixed, 0);
        QCOMPARE(c.journal.get_record(wide).memory, 312 + mixed.toUtf8().size());
        QCOMPARE(c.journal.get_record(wide).memory, 312 + 2 + 3 + 4 + 1);
    }

    // A line feed or a character outside ASCII at any place of a line, whatever its
    // length: the text is split there and the estimate counts its bytes, and a
    // character that merely resembles a line feed splits nothing.
    void any_place_of_a_line_is_read_data()
    {
        QTest::addColumn<QChar>("special");
        QTest::newRow("line feed") << QChar(0x000A);
        QTest::newRow("carriage return") << QChar(0x000D);
        QTest::newRow("two UTF-8 bytes, first above ASCII") << QChar(0x0080);
        QTest::newRow("two UTF-8 bytes, high byte set") << QChar(0x0100);
        QTest::newRow("line feed in the low byte") << QChar(0x0A0A);
        QTest::newRow("line feed in the high byte") << QChar(0x0A00);
        QTest::newRow("Cyrillic") << QChar(0x0436);
    }
    void any_place_of_a_line_is_read()
    {
        QFETCH(QChar, special);
        captured_journal c;
        c.journal.set_stdout_enabled(false);
        for (int size = 1; size <= 21; ++size) {
            for (int at = 0; at < size; ++at) {
                QString text(size, QLatin1Char('a'));
                text[at] = special;
                // Every record differs from the one before: none folds.
                text += QString::number(size * 100 + at);
                const qint64 id = c.info(text);
                QVERIFY(id != 0);
                const logs::record r = c.journal.get_record(id);
                const QStringList expected = logs::split_lines({text});
                QCOMPARE(r.lines, expected);
                QCOMPARE(r.memory, 312 + expected.join(QString()).toUtf8().size());
            }
        }
    }

    // The count and memory a view shows every second answer while another thread
    // holds the data lock (here a reader called under it, that waits).
    void counters_answer_while_the_data_lock_is_held()
    {
        captured_journal c;
        c.info(QStringLiteral("before"));
        const qint64 count_before = c.journal.count();
        const qint64 memory_before = c.journal.memory();
        QSemaphore inside;
        QSemaphore release;
        blocking_reader reader(inside, release);
        QVERIFY(c.journal.register_client(&reader));
        reader.armed = true;
        std::thread adder([&c] { c.info(QStringLiteral("while a reader waits")); });
        QVERIFY(inside.tryAcquire(1, 10000));
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 count = c.journal.count();
        const qint64 memory = c.journal.memory();
        const qint64 waited = elapsed.elapsed();
        release.release();
        adder.join();
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
        // The registration notice and the new record, both stored.
        QCOMPARE(count, count_before + 2);
        QVERIFY(memory > memory_before);
        QCOMPARE(c.journal.count(), count);
        QVERIFY(c.journal.unregister_client(&reader));
    }

    // Records are stamped without a local-time conversion, yet every place that shows
    // a time shows the local time the clock gave: the echo, the log file, the text
    // form, and the time read back from a line.
    void shown_times_are_local_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("local");
        QTest::newRow("quarter-hour offset") << QByteArray("Asia/Kathmandu")
                                             << QDateTime(QDate(2024, 7, 1), QTime(23, 59, 58, 765));
        QTest::newRow("summer time west") << QByteArray("America/New_York")
                                          << QDateTime(QDate(2024, 7, 1), QTime(0, 10, 0, 5));
        QTest::newRow("winter time west") << QByteArray("America/New_York")
                                          << QDateTime(QDate(2024, 12, 31), QTime(21, 30, 1, 999));
        QTest::newRow("summer time east") << QByteArray("Europe/Berlin")
                                          << QDateTime(QDate(2024, 3, 31), QTime(3, 0, 0, 0));
    }
    void shown_times_are_local()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, local);
        const testsupport::local_time_zone in_zone(zone);
        // Built inside the zone: its date and time are local there.
        const QDateTime now(local.date(), local.time(), Qt::LocalTime);
        const QString text = now.toString(QStringLiteral("yyyy.MM.dd, hh:mm:ss.zzz"));
        QVERIFY(now.offsetFromUtc() != 0);

        testsupport::temp_dir dir;
        utils::manual_clock clock(now);
        captured_journal c;
        c.journal.set_clock(&clock);
        logs::log_file_options settings;
        settings.directory = dir.path();
        settings.enable = true;
        c.journal.apply_settings(settings);
        const qint64 id = c.info(QStringLiteral("stamped"));

        const logs::record r = c.journal.get_record(id);
        QCOMPARE(r.first_time, now);
        QCOMPARE(r.first_time.date(), local.date());
        QCOMPARE(r.first_time.time(), local.time());
        const QString line = QStringLiteral("[%1] [    info] <Core>: stamped\n").arg(text);
        QCOMPARE(c.echoed.last(), line);
        QCOMPARE(logs::record_to_log_text(r, true), line);
        QFile file(QDir(dir.path()).filePath(
            QStringLiteral("velunar_%1.log").arg(local.date().toString(QStringLiteral("ddMMyyyy")))));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(QString::fromUtf8(file.readAll()), line);

        const logs::record parsed = logs::parse_line({line.trimmed()});
        QCOMPARE(parsed.first_time, now);
        QCOMPARE(parsed.first_time.toString(QStringLiteral("yyyy.MM.dd, hh:mm:ss.zzz")), text);
    }

    void counters_and_params()
    {
        captured_journal c;
        QCOMPARE(c.journal.counters().at(1).value, QStringLiteral("0"));
        for (int i = 0; i < 1001; ++i)
            c.info(QString::number(i));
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
