#include "core/logs/journal_container.h"
#include "core/logs/record.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <zlib.h>

namespace {

quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

QByteArray le32_bytes(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// A container around any zlib stream and claimed length, with a correct CRC-32.
QByteArray frame(const QByteArray& stream, quint32 length)
{
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8) + stream
           + le32_bytes(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(stream.constData()),
                                                   static_cast<uInt>(stream.size()))))
           + le32_bytes(length);
}

QByteArray zlib_stream(const QByteArray& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<int>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), 9);
    out.resize(static_cast<int>(size));
    return out;
}

// What a standard gzip tool writes for the data.
QByteArray real_gzip(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray sample_text()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "[2024.03.05, 10:11:12.345] [    info] <Core>: line " + QByteArray::number(i) + "\n";
    return text;
}

QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

} // namespace

class TestJournalContainer : public QObject
{
    Q_OBJECT

private slots:
    void empty_data_packs_to_sixteen_bytes()
    {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1709633472, Qt::UTC);
        const QByteArray packed = utils::gzip(QByteArray(), when);
        QCOMPARE(packed.size(), 16);
        QCOMPARE(packed.left(4), QByteArray("\x1F\x8B\x08\x00", 4));
        QCOMPARE(le32(packed, 4), quint32(1709633472));
        QCOMPARE(packed.mid(8), QByteArray(8, '\0'));

        QString error = QStringLiteral("not cleared");
        QVERIFY(utils::gunzip(packed, &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void layout_follows_zlib()
    {
        const QByteArray data = sample_text();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QByteArray packed = utils::gzip(data);
        const QByteArray stream = packed.mid(8, packed.size() - 16);

        QCOMPARE(packed.left(4), QByteArray("\x1F\x8B\x08\x00", 4));
        QVERIFY(qAbs(qint64(le32(packed, 4)) - before.toSecsSinceEpoch()) <= 2);
        QCOMPARE(packed.mid(8, 2), QByteArray("\x78\xDA", 2));
        QCOMPARE(stream, zlib_stream(data));
        QCOMPARE(le32(packed, packed.size() - 8),
                 quint32(crc32(0, reinterpret_cast<const Bytef*>(stream.constData()), static_cast<uInt>(stream.size()))));
        QCOMPARE(le32(packed, packed.size() - 4), quint32(data.size()));
    }

    // The same check with nothing but Python's zlib, as a reader outside the program would.
    void python_zlib_reads_a_packed_file()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        testsupport::temp_dir dir;
        const QByteArray data = sample_text() + noise(5000);
        QVERIFY(dir.write(QStringLiteral("original.log"), data));
        QVERIFY(utils::pack_file(dir.file(QStringLiteral("original.log")), dir.file(QStringLiteral("packed.log.gz"))));

        const QString script = QStringLiteral(
            "import sys, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "original = open(sys.argv[2], 'rb').read()\n"
            "assert data[0:4] == b'\\x1f\\x8b\\x08\\x00', data[0:4]\n"
            "assert data[8:10] == b'\\x78\\xda', data[8:10]\n"
            "assert int.from_bytes(data[-4:], 'little') == len(original)\n"
            "assert int.from_bytes(data[-8:-4], 'little') == zlib.crc32(data[8:-8])\n"
            "assert zlib.decompress(data[8:-8]) == original\n"
            "print('ok')\n");
        QProcess process;
        process.start(python, {QStringLiteral("-c"), script, dir.file(QStringLiteral("packed.log.gz")),
                               dir.file(QStringLiteral("original.log"))});
        QVERIFY(process.waitForFinished(testsupport::process_deadline_ms));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }

    void round_trip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray all_bytes;
        for (int i = 0; i < 256; ++i)
            all_bytes.append(static_cast<char>(i));
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("every byte value") << all_bytes;
        QTest::newRow("journal text") << sample_text();
        QTest::newRow("incompressible 1 MiB") << noise(1 << 20);
        QTest::newRow("zeros 8 MiB") << QByteArray(8 << 20, '\0');
    }

    void round_trip()
    {
        QFETCH(QByteArray, data);
        QString error;
        QCOMPARE(utils::gunzip(utils::gzip(data), &error), data);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void only_the_time_differs_between_seconds()
    {
        const QByteArray data = sample_text();
        const QByteArray a = utils::gzip(data, QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC));
        const QByteArray b = utils::gzip(data, QDateTime::fromSecsSinceEpoch(1000000001, Qt::UTC));
        QCOMPARE(a.size(), b.size());
        QVERIFY(a.mid(4, 4) != b.mid(4, 4));
        QCOMPARE(a.left(4), b.left(4));
        QCOMPARE(a.mid(8), b.mid(8));
    }

    void bad_containers_give_an_error_data()
    {
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QString>("reason"); // part of the error text; any error for an empty one

        const QByteArray data = sample_text();
        const QByteArray good = utils::gzip(data);
        const QByteArray stream = zlib_stream(data);

        QByteArray flipped_stream = good;
        flipped_stream[100] = static_cast<char>(flipped_stream[100] ^ 0x55);
        QByteArray flipped_crc = good;
        flipped_crc[good.size() - 6] = static_cast<char>(flipped_crc[good.size() - 6] ^ 0x01);

        // A stream damaged behind the CRC's back: the CRC is made to match.
        QByteArray damaged = stream;
        damaged[50] = static_cast<char>(damaged[50] ^ 0x55);

        QTest::newRow("empty") << QByteArray() << QStringLiteral("too short");
        QTest::newRow("cut to ten bytes") << good.left(10) << QStringLiteral("too short");
        QTest::newRow("cut inside the stream") << good.left(good.size() / 2) << QString();
        QTest::newRow("stream byte changed") << flipped_stream << QStringLiteral("Checksum");
        QTest::newRow("crc changed") << flipped_crc << QStringLiteral("Checksum");
        QTest::newRow("bad magic") << QByteArray("PK\x03\x04", 4) + good.mid(4) << QStringLiteral("bad header");
        QTest::newRow("standard gzip file") << real_gzip(data) << QString();
        QTest::newRow("stream corrupt, crc matching") << frame(damaged, quint32(data.size())) << QStringLiteral("corrupt");
        QTest::newRow("stream cut, crc matching") << frame(stream.left(stream.size() / 2), quint32(data.size()))
                                                  << QStringLiteral("truncated");
        QTest::newRow("length one short") << frame(stream, quint32(data.size() - 1)) << QStringLiteral("longer");
        QTest::newRow("length one long") << frame(stream, quint32(data.size() + 1)) << QStringLiteral("differs");
        QTest::newRow("small claim, big stream") << frame(zlib_stream(QByteArray(4 << 20, 'a')), 100)
                                                 << QStringLiteral("longer");
        QTest::newRow("length beyond the cap") << frame(stream, 0xFFFFFFF0u) << QStringLiteral("exceeds the limit");
        QTest::newRow("data after the stream") << frame(stream + "tail", quint32(data.size()))
                                               << QStringLiteral("after the compressed stream");
        QTest::newRow("length without a stream") << frame(QByteArray(), 10) << QStringLiteral("without compressed");
    }

    void bad_containers_give_an_error()
    {
        QFETCH(QByteArray, container);
        QFETCH(QString, reason);
        const qint64 mark = testsupport::journal_mark();
        QString error;
        QVERIFY(utils::gunzip(container, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(reason), qPrintable(error));

        // The reason reaches the journal as a warning of the container's reader.
        const QList<logs::record> records = testsupport::journal_records_since(mark, logs::category::core);
        QCOMPARE(records.size(), 1);
        const QString text = logs::record_to_log_text(records.first(), false);
        QCOMPARE(text.mid(text.indexOf(QStringLiteral("] ")) + 2), QString(QStringLiteral("[ warning] <Core/gunzip>: ") + error));
    }

    void pack_file_commits_before_reporting_success()
    {
        testsupport::temp_dir dir;
        const QByteArray data = sample_text();
        QVERIFY(dir.write(QStringLiteral("velunar_01032024.log"), data));
        QVERIFY(dir.write(QStringLiteral("velunar_01032024.log.gz"), "stale"));
        const QString source = dir.file(QStringLiteral("velunar_01032024.log"));
        const QString target = dir.file(QStringLiteral("velunar_01032024.log.gz"));

        QString error;
        QVERIFY2(utils::pack_file(source, target, &error), qPrintable(error));
        QFile packed(target);
        QVERIFY(packed.open(QIODevice::ReadOnly));
        QCOMPARE(utils::gunzip(packed.readAll()), data);
        QVERIFY(QFile::exists(source)); // deleting the original is the caller's job

        // A target that cannot be written: no success, nothing left behind.
        const QString unwritable = dir.file(QStringLiteral("missing/folder/x.log.gz"));
        QVERIFY(!utils::pack_file(source, unwritable, &error));
        QVERIFY(error.contains(QStringLiteral("for writing")));
        QVERIFY(!QFile::exists(unwritable));

        QVERIFY(!utils::pack_file(dir.file(QStringLiteral("absent.log")), target, &error));
        QVERIFY(error.contains(QStringLiteral("for reading")));
        QVERIFY(QFile::exists(target));
    }
};

VELUNAR_TEST(TestJournalContainer)
#include "test_journal_container.moc"
