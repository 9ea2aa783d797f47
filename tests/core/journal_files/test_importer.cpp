#include "core/logs/importer.h"
#include "core/logs/journal_container.h"
#include "core/utils/hashing/crc32.h"
#include "support/journal_container_writer.h"
#include "support/test_support.h"

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <atomic>

#include <zlib.h>

using logs::importer;
using stage = logs::importer::import_stage;

namespace {

// One gzip member of the data, as the gzip tool writes it (no name stored).
QByteArray gzip_member(const QByteArray& data)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

logs::record make_record(const QStringList& lines, int second = 0)
{
    logs::record r;
    r.level = logs::message_level::info;
    r.category = logs::category::core;
    r.source = QStringLiteral("tester");
    r.lines = lines;
    r.first_time = QDateTime(QDate(2024, 3, 5), QTime(10, 11, second % 60, 345));
    r.last_time = r.first_time;
    return r;
}

QByteArray text_form(const QList<logs::record>& records)
{
    QString text;
    for (const logs::record& r : records)
        text += logs::record_to_log_text(r, true);
    return text.toUtf8();
}

QByteArray numbered_records(int count)
{
    QList<logs::record> records;
    for (int i = 0; i < count; ++i)
        records << make_record({QStringLiteral("message %1").arg(i)}, i);
    return text_form(records);
}

// Everything one import signals, received on the test's thread as a viewer would.
struct import_run {
    QList<stage> stages;
    QList<QPair<uint, uint>> progress;
    QStringList errors;
    QList<int> chunk_sizes;
    QList<logs::record> records;
    bool done = false;

    void watch(importer& imp, QObject* context)
    {
        QObject::connect(&imp, &importer::stage, context, [this](stage s) { stages << s; }, Qt::QueuedConnection);
        QObject::connect(&imp, &importer::progress, context, [this](uint v, uint t) { progress << qMakePair(v, t); },
                         Qt::QueuedConnection);
        QObject::connect(&imp, &importer::error, context, [this](const QString& e) { errors << e; },
                         Qt::QueuedConnection);
        QObject::connect(&imp, &importer::chunk, context,
                         [this, &imp] {
                             const QList<logs::record> taken = imp.take_records();
                             chunk_sizes << taken.size();
                             records += taken;
                         },
                         Qt::QueuedConnection);
        QObject::connect(&imp, &QThread::finished, context, [this] { done = true; }, Qt::QueuedConnection);
    }

    QStringList messages() const
    {
        QStringList out;
        for (const logs::record& r : records)
            out << r.lines.join(QLatin1Char('|'));
        return out;
    }
};

} // namespace

class TestImporter : public QObject
{
    Q_OBJECT

    // Imports one file with the importer and waits for its thread to end.
    bool import_with(importer& imp, const QString& path, import_run& run, int timeout_ms = 30000)
    {
        disconnect(&imp, nullptr, this, nullptr);
        run.watch(imp, this);
        imp.import_file(path);
        return QTest::qWaitFor([&run] { return run.done; }, timeout_ms);
    }

    bool import(const QString& path, import_run& run, int timeout_ms = 30000)
    {
        importer imp;
        return import_with(imp, path, run, timeout_ms);
    }

private slots:
    void records_arrive_in_chunks_of_501()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("run.log"), numbered_records(1200)));
        import_run run;
        QVERIFY(import(dir.file(QStringLiteral("run.log")), run));

        QCOMPARE(run.chunk_sizes, (QList<int>{501, 501, 198}));
        QCOMPARE(run.stages, (QList<stage>{stage::opening, stage::scanning, stage::importing, stage::loading,
                                           stage::finished}));
        QVERIFY(run.errors.isEmpty());
        QCOMPARE(run.records.size(), 1200);
        QCOMPARE(run.records.first().lines, QStringList{QStringLiteral("message 0")});
        QCOMPARE(run.records.last().lines, QStringList{QStringLiteral("message 1199")});
        QCOMPARE(run.records.at(700).source, QStringLiteral("tester"));
        QCOMPARE(run.records.at(700).category, int(logs::category::core));

        // 1201 pieces (the final line feed leaves an empty one); progress every 250.
        QCOMPARE(run.progress.first(), qMakePair(0u, 1201u));
        QVERIFY(run.progress.contains(qMakePair(1201u, 1201u)));
        QList<QPair<uint, uint>> loading;
        for (const auto& p : run.progress) {
            if (p.second == 1200u)
                loading << p;
        }
        QCOMPARE(loading, (QList<QPair<uint, uint>>{{0, 1200}, {0, 1200}, {250, 1200}, {500, 1200}, {750, 1200},
                                                    {1000, 1200}, {1200, 1200}}));
    }

    // One-line records of millions of characters come back whole, with and without
    // a repeat count.
    void long_line_records_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("1 M") << 1000000 << false;
        QTest::newRow("4 M") << 4000000 << false;
        QTest::newRow("4 M repeated") << 4000000 << true;
        QTest::newRow("10 M") << 10000000 << false;
    }
    void long_line_records()
    {
        QFETCH(int, length);
        QFETCH(bool, repeated);
        QString message(length, QLatin1Char('x'));
        for (int i = 0; i < length; i += 1000)
            message[i] = QLatin1Char(' ');
        // The export text writes a repeat count after the message.
        const logs::record r =
            make_record({repeated ? message + QStringLiteral(" — repeated 7 times") : message});
        QList<logs::record> records{make_record({QStringLiteral("before")}), r,
                                    make_record({QStringLiteral("after")})};
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("long.log"), text_form(records)));
        import_run run;
        QVERIFY(import(dir.file(QStringLiteral("long.log")), run, 120000));
        QCOMPARE(run.errors, QStringList());
        QCOMPARE(run.records.size(), 3);
        QCOMPARE(run.records.at(1).lines.size(), 1);
        QCOMPARE(run.records.at(1).lines.first().size(), length);
        QVERIFY(run.records.at(1).lines.first() == message);
        QCOMPARE(run.records.at(1).repeats, repeated ? 7 : 0);
        QCOMPARE(run.records.at(2).lines, QStringList{QStringLiteral("after")});
    }

    void multi_line_records_keep_their_lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // lines of each record joined by "|"

        const QList<logs::record> text_records{
            make_record({QStringLiteral("alone")}),
            make_record({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}),
            make_record({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}),
            make_record({QStringLiteral("head"), QStringLiteral("tail")}),
            make_record({QStringLiteral("after")}),
        };
        const QStringList expected{QStringLiteral("alone"), QStringLiteral("first|second|third"),
                                   QStringLiteral("one|two|three"), QStringLiteral("head|tail"),
                                   QStringLiteral("after")};
        QTest::newRow("journal text form") << text_form(text_records) << expected;

        QByteArray crlf = text_form(text_records);
        crlf.replace("\n", "\r\n");
        // Windows line ends read as line feeds: no line keeps its carriage return.
        QTest::newRow("windows line ends") << crlf << expected;

        const QByteArray exported = QStringLiteral(
                                        "[2024.03.05, 10:11:12.345] [    info] <Core/tester> alone\n"
                                        "[2024.03.05, 10:11:12.345] [    info] <Core/tester> -- Multiline --:\n"
                                        "├─ first\n"
                                        "├─ second\n"
                                        "└─ third\n"
                                        "[2024.03.05, 10:11:13.345] [ warning] <Core/tester> -- Multiline --:\n"
                                        "├─ one\n"
                                        "├─ two\n"
                                        "└─ three\n"
                                        "[2024.03.05, 10:11:14.345] [    info] <Core> after\n")
                                        .toUtf8();
        QTest::newRow("export text") << exported << expected.mid(0, 3) + QStringList{QStringLiteral("after")};

        // A cut-off text-form record still keeps the lines that are there.
        QByteArray cut = text_form({make_record({QStringLiteral("first"), QStringLiteral("second"),
                                                 QStringLiteral("third")})});
        cut.truncate(cut.lastIndexOf("\n", cut.size() - 2) + 1);
        QTest::newRow("text form cut after two lines") << cut << QStringList{QStringLiteral("first|second")};
    }

    void multi_line_records_keep_their_lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("multi.txt"), content));
        import_run run;
        QVERIFY(import(dir.file(QStringLiteral("multi.txt")), run));
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(QLatin1Char('\n'))));
        QCOMPARE(run.messages(), expected);
        QCOMPARE(run.stages.last(), stage::finished);
    }

    void folded_export_record_keeps_its_count_data()
    {
        QTest::addColumn<QByteArray>("line_end");
        QTest::newRow("line feeds") << QByteArray("\n");
        QTest::newRow("windows line ends") << QByteArray("\r\n");
    }

    void folded_export_record_keeps_its_count()
    {
        QFETCH(QByteArray, line_end);
        testsupport::temp_dir dir;
        QByteArray text = QStringLiteral("[2024.03.05, 10:11:12.345] [    info] <Core> -- Multiline, repeated 3 times --:\n"
                                         "├─ a\n└─ b\n"
                                         "[2024.03.05, 10:11:12.345] [    info] <Core> once — repeated 7 times\n")
                              .toUtf8();
        text.replace("\n", line_end);
        QVERIFY(dir.write(QStringLiteral("folded.txt"), text));
        import_run run;
        QVERIFY(import(dir.file(QStringLiteral("folded.txt")), run));
        QCOMPARE(run.messages(), (QStringList{QStringLiteral("a|b"), QStringLiteral("once")}));
        QCOMPARE(run.records.at(0).repeats, 3);
        QCOMPARE(run.records.at(1).repeats, 7);
    }

    void packed_files_are_unpacked_by_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("packed");
        QTest::addColumn<QList<stage>>("stages");
        const QList<stage> unpacked{stage::opening, stage::decompressing, stage::scanning, stage::importing,
                                    stage::loading, stage::finished};
        const QList<stage> plain{stage::opening, stage::scanning, stage::importing, stage::loading, stage::finished};
        QTest::newRow("exported journal") << QStringLiteral("export.vlj") << true << unpacked;
        QTest::newRow("packed log") << QStringLiteral("velunar_01032024.log.gz") << true << unpacked;
        QTest::newRow("capital GZ is text") << QStringLiteral("copy.log.GZ") << false << plain;
    }

    void packed_files_are_unpacked_by_name()
    {
        QFETCH(QString, name);
        QFETCH(bool, packed);
        QFETCH(QList<stage>, stages);
        testsupport::temp_dir dir;
        const QByteArray text = numbered_records(10);
        QVERIFY(dir.write(name, packed ? utils::gzip(text) : text));
        import_run run;
        QVERIFY(import(dir.file(name), run));
        QCOMPARE(run.stages, stages);
        QCOMPARE(run.records.size(), 10);
        QVERIFY(run.errors.isEmpty());
    }

    void unreadable_input_fails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<stage>>("stages");

        const QByteArray packed = utils::gzip(numbered_records(10));
        QByteArray corrupt = packed;
        corrupt[20] = static_cast<char>(corrupt[20] ^ 0x10);
        // The trailer's last word is the declared length.
        const auto declaring = [&packed](quint32 length) {
            QByteArray changed = packed;
            qToLittleEndian(length, changed.data() + changed.size() - 4);
            return changed;
        };
        // The stream cut in half under a trailer that matches what is left of it.
        QByteArray cut = packed.left(8 + (packed.size() - 16) / 2);
        {
            utils::hashing::crc32 crc;
            crc.update(cut.mid(8));
            char word[4];
            qToLittleEndian(crc.value(), word);
            cut.append(word, 4);
            cut.append(packed.right(4));
        }
        const QString failed = QStringLiteral("При импорте данных из файла \"%1\" возникли ошибки\n");
        const QList<stage> unpacking{stage::opening, stage::decompressing, stage::failed};
        QTest::newRow("missing file") << QStringLiteral("absent.log") << QByteArray()
                                      << QStringLiteral("Невозможно открыть файл \"%1\" для чтения")
                                      << QList<stage>{stage::opening, stage::failed};
        QTest::newRow("corrupt container") << QStringLiteral("broken.vlj") << corrupt
                                           << failed + QStringLiteral("Checksum mismatch: stored %2, computed %3")
                                           << unpacking;
        const QString foreign = failed + QStringLiteral("Файл сжат другой программой и не является журналом в формате "
                                                        "этой программы");
        QTest::newRow("gzip file of two members")
            << QStringLiteral("two.gz") << gzip_member(numbered_records(3)) + gzip_member(numbered_records(2)) << foreign
            << unpacking;
        QByteArray named = gzip_member(numbered_records(3));
        named[3] = '\x08'; // the gzip tool's flag of a stored file name
        QTest::newRow("gzip file with a name") << QStringLiteral("named.gz") << named << foreign << unpacking;
        QTest::newRow("the gzip mark alone") << QStringLiteral("mark.gz") << QByteArray("\x1F\x8B\x08", 3)
                                             << failed + QStringLiteral("Container is too short: 3 bytes") << unpacking;
        QTest::newRow("text named as container") << QStringLiteral("plain.gz") << numbered_records(3)
                                                 << failed + QStringLiteral("Not a journal container: bad header")
                                                 << unpacking;
        QTest::newRow("declared length over the limit")
            << QStringLiteral("huge.vlj") << declaring(quint32(utils::max_container_data) + 1)
            << failed + QStringLiteral("Declared length %1 exceeds the limit of %2 bytes")
                            .arg(utils::max_container_data + 1)
                            .arg(utils::max_container_data)
            << unpacking;
        QTest::newRow("unpacked data longer than declared")
            << QStringLiteral("short.vlj") << declaring(100)
            << failed + QStringLiteral("Unpacked data is longer than the declared length 100") << unpacking;
        QTest::newRow("cut file") << QStringLiteral("cut.vlj") << cut
                                  << failed + QStringLiteral("Compressed data is truncated") << unpacking;
    }

    void unreadable_input_fails()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QList<stage>, stages);
        testsupport::temp_dir dir;
        if (!content.isNull())
            QVERIFY(dir.write(name, content));
        import_run run;
        QVERIFY(import(dir.file(name), run));
        QCOMPARE(run.errors.size(), 1);
        if (message.contains(QStringLiteral("%2"))) {
            // The checksums are the file's own: only the text around them is compared.
            const QString expected = message.arg(dir.file(name));
            QVERIFY2(run.errors.first().startsWith(expected.left(expected.indexOf(QStringLiteral("%2")))),
                     qPrintable(run.errors.first()));
        } else {
            QCOMPARE(run.errors, QStringList{message.arg(dir.file(name))});
        }
        QCOMPARE(run.stages, stages);
        QVERIFY(run.records.isEmpty());
    }

    void unparsable_lines_are_counted()
    {
        testsupport::temp_dir dir;
        QByteArray content = numbered_records(2);
        content += "garbage one\n\n";
        content += numbered_records(1);
        content += "[not a time] [info] <Core>: text\n├─ orphan line\n";
        QVERIFY(dir.write(QStringLiteral("mixed.log"), content));
        import_run run;
        QVERIFY(import(dir.file(QStringLiteral("mixed.log")), run));
        QCOMPARE(run.records.size(), 3);
        QCOMPARE(run.errors, QStringList{QStringLiteral("При импорте файла возникли ошибки, не обработано 3 строк")});
        QCOMPARE(run.stages.last(), stage::finished);
    }

    // Millions of empty or unparsable lines (the old importer never finished a
    // quarter of a megabyte of them): time and memory grow with the input, never
    // with the number of lines held at once.
    void container_of_many_short_lines_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<bool>("unparsable");
        QTest::newRow("line feeds") << QByteArray("\n") << false;
        QTest::newRow("one-letter lines") << QByteArray("a\n") << true;
    }
    void container_of_many_short_lines()
    {
        const qint64 data_size = 8 << 20;
        QFETCH(QByteArray, unit);
        QFETCH(bool, unparsable);
        testsupport::temp_dir dir;
        const QString path = dir.file(QStringLiteral("filled.vlj"));
        const QByteArray before = numbered_records(3);
        const QByteArray after = numbered_records(2);
        QVERIFY(testsupport::write_filled_container(path, before, unit, after, data_size));
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);

        import_run run;
        QVERIFY(import(path, run, 300000));
        QCOMPARE(run.stages, (QList<stage>{stage::opening, stage::decompressing, stage::scanning, stage::importing,
                                           stage::loading, stage::finished}));
        QCOMPARE(run.messages(), (QStringList{QStringLiteral("message 0"), QStringLiteral("message 1"),
                                              QStringLiteral("message 2"), QStringLiteral("message 0"),
                                              QStringLiteral("message 1")}));
        const qint64 units = (data_size - before.size() - after.size()) / unit.size();
        const uint total = static_cast<uint>(units * unit.count('\n') + 6);
        QCOMPARE(run.progress.first(), qMakePair(0u, total));
        QVERIFY(run.progress.contains(qMakePair(total, total)));
        QCOMPARE(run.errors, !unparsable ? QStringList()
                                         : QStringList{QStringLiteral("При импорте файла возникли ошибки, не "
                                                                      "обработано %1 строк")
                                                           .arg(units)});
    }

    void second_start_while_running_is_ignored()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("first.log"), numbered_records(600)));
        QVERIFY(dir.write(QStringLiteral("second.log"), numbered_records(5)));
        import_run run;
        importer imp;
        connect(&imp, &importer::stage, &imp,
                [&imp, &dir](stage s) {
                    if (s == stage::opening)
                        imp.import_file(dir.file(QStringLiteral("second.log")));
                },
                Qt::DirectConnection);
        QVERIFY(import_with(imp, dir.file(QStringLiteral("first.log")), run));
        QCOMPARE(run.records.size(), 600);
        QCOMPARE(run.stages.count(stage::opening), 1);

        // Once idle the same importer takes the next file at once.
        disconnect(&imp, &importer::stage, &imp, nullptr);
        import_run second;
        QVERIFY(import_with(imp, dir.file(QStringLiteral("second.log")), second));
        QCOMPARE(second.chunk_sizes, QList<int>{5});
        QCOMPARE(second.stages, (QList<stage>{stage::opening, stage::scanning, stage::importing, stage::loading,
                                              stage::finished}));
    }

    void cancel_while_loading_keeps_queued_chunks()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("run.log"), numbered_records(1200)));
        import_run run;
        importer imp;
        // Cancelled on the import thread as loading starts: the full chunks went
        // out while parsing, the short last one never does.
        connect(&imp, &importer::stage, &imp,
                [&imp](stage s) {
                    if (s == stage::loading)
                        imp.cancel();
                },
                Qt::DirectConnection);
        QVERIFY(import_with(imp, dir.file(QStringLiteral("run.log")), run));
        QCOMPARE(run.chunk_sizes, (QList<int>{501, 501}));
        QCOMPARE(run.stages.last(), stage::loading);
        QVERIFY(!run.stages.contains(stage::finished));
    }

    // Full chunks go out as they are parsed, and parsing waits while
    // max_chunks_ahead of them are not taken: memory stays bounded whatever the
    // file holds. A cancel ends the wait.
    void parsing_waits_for_the_viewer()
    {
        testsupport::temp_dir dir;
        const int count = 20000;
        QVERIFY(dir.write(QStringLiteral("big.log"), numbered_records(count)));
        importer imp;
        std::atomic<int> signalled{0};
        connect(&imp, &importer::chunk, &imp, [&signalled] { ++signalled; }, Qt::DirectConnection);
        QList<stage> stages;
        connect(&imp, &importer::stage, &imp, [&stages](stage s) { stages << s; }, Qt::QueuedConnection);
        imp.import_file(dir.file(QStringLiteral("big.log")));
        QTRY_COMPARE_WITH_TIMEOUT(signalled.load(), importer::max_chunks_ahead, 30000);
        // Nothing taken: parsing stays where it is.
        QTest::qWait(300);
        QCOMPARE(signalled.load(), importer::max_chunks_ahead);
        QVERIFY(imp.isRunning());
        QCoreApplication::processEvents();
        QVERIFY(!stages.contains(stage::loading));

        QList<logs::record> records;
        QVERIFY(QTest::qWaitFor(
            [&] {
                records += imp.take_records();
                return !imp.isRunning();
            },
            60000));
        for (QList<logs::record> more = imp.take_records(); !more.isEmpty(); more = imp.take_records())
            records += more;
        QCOMPARE(signalled.load(), (count + importer::chunk_size - 1) / importer::chunk_size);
        QCOMPARE(records.size(), count);
        QCOMPARE(records.last().lines, QStringList{QStringLiteral("message %1").arg(count - 1)});

        // Cancelled while it waits: the thread ends at once, the queued chunks stay.
        importer waiting;
        std::atomic<int> queued{0};
        connect(&waiting, &importer::chunk, &waiting, [&queued] { ++queued; }, Qt::DirectConnection);
        waiting.import_file(dir.file(QStringLiteral("big.log")));
        QTRY_COMPARE_WITH_TIMEOUT(queued.load(), importer::max_chunks_ahead, 30000);
        waiting.cancel();
        QVERIFY(waiting.wait(30000));
        QCOMPARE(waiting.take_records().size(), importer::chunk_size);
    }

    void cancel_while_parsing_ends_with_empty_progress()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("run.log"), numbered_records(1200)));
        import_run run;
        importer imp;
        connect(&imp, &importer::progress, &imp,
                [&imp](uint value, uint) {
                    if (value == 250)
                        imp.cancel();
                },
                Qt::DirectConnection);
        QVERIFY(import_with(imp, dir.file(QStringLiteral("run.log")), run));
        QCOMPARE(run.stages.last(), stage::importing);
        QCOMPARE(run.progress.last(), qMakePair(0u, 0u));
        QVERIFY(run.chunk_sizes.isEmpty());
    }

    void destroying_a_busy_importer_stops_its_thread()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("big.log"), numbered_records(50000)));
        auto imp = std::make_unique<importer>();
        imp->import_file(dir.file(QStringLiteral("big.log")));
        QVERIFY(imp->isRunning());
        imp.reset(); // cancels and waits; destroying a running thread would abort the process
    }
};

VELUNAR_TEST(TestImporter)
#include "test_importer.moc"
