#include "core/logs/importer.h"
#include "core/logs/journal_container.h"
#include "core/logs/record.h"
#include "debug/record_text.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

const QDateTime first_time(QDate(2024, 3, 5), QTime(13, 0, 0, 123));

logs::record make(logs::message_level level, int category, const QString& source, const QStringList& lines,
                  qint64 repeats)
{
    logs::record r;
    r.level = level;
    r.category = category;
    r.source = source;
    r.lines = lines;
    r.repeats = repeats;
    r.first_time = first_time;
    r.last_time = first_time.addSecs(5);
    return r;
}

} // namespace

Q_DECLARE_METATYPE(logs::record)

class record_text_test : public QObject
{
    Q_OBJECT

private slots:
    void plain_form_data()
    {
        QTest::addColumn<logs::record>("record");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("[2024.03.05, 13:00:00.123] ");
        QTest::newRow("single line")
            << make(logs::message_level::info, logs::category::core, "main", {"Started"}, 0)
            << head + "[    info] <Core/main> Started";
        QTest::newRow("single line, folded")
            << make(logs::message_level::info, logs::category::core, "main", {"Started"}, 2)
            << head + "[    info] <Core/main> Started — repeated 2 times";
        QTest::newRow("several lines, no name")
            << make(logs::message_level::warning, logs::category::player, QString(), {"a", "b", "c"}, 0)
            << head + "[ warning] <Player> -- Multiline --:\n├─ a\n├─ b\n└─ c";
        QTest::newRow("several lines, folded")
            << make(logs::message_level::warning, logs::category::player, QString(), {"a", "b", "c"}, 3)
            << head + "[ warning] <Player> -- Multiline, repeated 3 times --:\n├─ a\n├─ b\n└─ c";
        QTest::newRow("no lines") << make(logs::message_level::info, logs::category::core, "main", {}, 0)
                                  << head + "[    info] <Core/main> ";
        QTest::newRow("critical, level not padded")
            << make(logs::message_level::critical, logs::category::api, "client", {"x"}, 0)
            << head + "[critical] <API/client> x";
    }

    void plain_form()
    {
        QFETCH(logs::record, record);
        QFETCH(QString, text);
        QCOMPARE(logs::record_to_text(record), text);
        QVERIFY(text.startsWith(logs::record_header_text(record) + QLatin1Char(' ')));
        QCOMPARE(logs::record_time_text(first_time, true, false), QStringLiteral("[05.03.2024, 13:00:00.123]"));
    }

    // The export's form goes back through the journal-file importer unchanged.
    void read_back_by_the_importer()
    {
        const QList<logs::record> written{
            make(logs::message_level::info, logs::category::core, "main", {"Started"}, 0),
            make(logs::message_level::info, logs::category::core, "main", {"Started"}, 2),
            make(logs::message_level::warning, logs::category::player, QString(), {"a", "b", "c"}, 0),
            make(logs::message_level::warning, logs::category::player, QString(), {"a", "b", "c"}, 3),
            make(logs::message_level::debug, logs::category::core, "main", {}, 0),
            make(logs::message_level::error, logs::category::api, "client", {"HTTP/1.1 200 OK"}, 0),
        };
        QString text;
        for (const logs::record& r : written)
            text += logs::record_to_text(r) + QLatin1Char('\n');
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("export.vlj"), utils::gzip(text.toUtf8())));

        logs::importer importer;
        QList<logs::record> read;
        bool done = false;
        connect(&importer, &logs::importer::chunk, this, [&] { read += importer.take_records(); },
                Qt::QueuedConnection);
        connect(&importer, &QThread::finished, this, [&] { done = true; }, Qt::QueuedConnection);
        importer.import_file(dir.file(QStringLiteral("export.vlj")));
        QVERIFY(QTest::qWaitFor([&] { return done; }, 30000));

        QCOMPARE(read.size(), written.size());
        for (int i = 0; i < written.size(); ++i) {
            const logs::record& w = written.at(i);
            const logs::record& r = read.at(i);
            QCOMPARE(r.level, w.level);
            QCOMPARE(r.category, w.category);
            QCOMPARE(r.source, w.source);
            QCOMPARE(r.lines, w.lines.isEmpty() ? QStringList{QString()} : w.lines);
            QCOMPARE(r.repeats, w.repeats);
            QCOMPARE(r.first_time, w.first_time);
        }
    }

    void one_block_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "GET /api/x" << "GET /api/x";
        QTest::newRow("carriage return") << "HTTP/1.1 200 OK\r" << "HTTP/1.1 200 OK ";
        QTest::newRow("line feed") << "a\nb" << "a b";
        QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b" << "a b";
        QTest::newRow("frame marks") << QString("a") + QChar(0xFDD0) + QChar(0xFDD1) << "a  ";
        QTest::newRow("line separator stays") << QString("a") + QChar(0x2028) << QString("a") + QChar(0x2028);
    }

    void one_block_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(logs::one_block_text(text), expected);
    }
};

VELUNAR_TEST(record_text_test)
#include "test_record_text.moc"
