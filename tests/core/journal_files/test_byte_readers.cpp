#include "core/utils/byte_readers.h"
#include "core/utils/hashing/crc32.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class TestByteReaders : public QObject
{
    Q_OBJECT

private slots:
    void crc32_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926u);
        QTest::newRow("empty") << QByteArray() << quint32(0);
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0xD202EF8Du);
        QTest::newRow("pangram") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339u);
    }

    void crc32()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, expected);
        utils::hashing::crc32 whole;
        whole.update(bytes);
        QCOMPARE(whole.value(), expected);
        QCOMPARE(whole.value(), expected); // reading does not disturb the state

        // Fed in two pieces it gives the same value.
        utils::hashing::crc32 pieces;
        pieces.update(bytes.left(bytes.size() / 2));
        pieces.update(bytes.mid(bytes.size() / 2));
        QCOMPARE(pieces.value(), expected);
    }

    void unsigned_readers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("uint16") << QByteArray("\x12\x34", 2) << 2 << false << quint32(0x1234);
        QTest::newRow("uint16 swapped") << QByteArray("\x12\x34", 2) << 2 << true << quint32(0x3412);
        QTest::newRow("uint16 of longer array") << QByteArray("\xAB\xCD\xEF", 3) << 2 << false << quint32(0xABCD);
        QTest::newRow("uint24") << QByteArray("\x01\x02\x03", 3) << 3 << false << quint32(0x010203);
        QTest::newRow("uint24 swapped") << QByteArray("\x01\x02\x03", 3) << 3 << true << quint32(0x030201);
        QTest::newRow("uint32 65536") << QByteArray("\x00\x01\x00\x00", 4) << 4 << false << quint32(65536);
        QTest::newRow("uint32 high bit") << QByteArray("\xFF\x00\x00\x01", 4) << 4 << false << quint32(0xFF000001u);
        QTest::newRow("uint32 swapped") << QByteArray("\x01\x02\x03\x04\x05", 5) << 4 << true << quint32(0x04030201);
    }

    void unsigned_readers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(bool, swap);
        QFETCH(quint32, expected);
        quint32 value = 0;
        if (width == 2)
            value = utils::to_uint16(bytes, swap);
        else if (width == 3)
            value = utils::to_uint24(bytes, swap);
        else
            value = utils::to_uint32(bytes, swap);
        QCOMPARE(value, expected);
    }

    void short_arrays_give_zero_and_warn()
    {
        QTest::ignoreMessage(QtWarningMsg, "to_uint16 Data length < 2");
        QCOMPARE(utils::to_uint16(QByteArray("\x01", 1), false), quint16(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^to_uint24")));
        QCOMPARE(utils::to_uint24(QByteArray("\x01\x02", 2), false), quint32(0));
        QTest::ignoreMessage(QtWarningMsg, "to_uint32 Data length < 4");
        QCOMPARE(utils::to_uint32(QByteArray(), false), quint32(0));
    }

    void double_and_reverse()
    {
        QCOMPARE(utils::to_double_be(QByteArray::fromHex("3ff8000000000000")), 1.5);
        QCOMPARE(utils::to_double_be(QByteArray::fromHex("c059000000000000ff")), -100.0);
        QCOMPARE(utils::to_double_be(QByteArray::fromHex("3ff80000000000")), 0.0);

        QByteArray bytes("\x01\x02\x03", 3);
        utils::reverse_bytes(bytes);
        QCOMPARE(bytes, QByteArray("\x03\x02\x01", 3));
        QByteArray empty;
        utils::reverse_bytes(empty);
        QVERIFY(empty.isEmpty());
    }
};

VELUNAR_TEST(TestByteReaders)
#include "test_byte_readers.moc"
