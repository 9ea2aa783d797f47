#include "storage/entry_change.h"
#include "storage/entry_key.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using storage::entry_key;


class entry_key_test : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("type");
        QTest::addColumn<quint64>("id");
        QTest::addColumn<bool>("round_trips");
        const QString uuid = QStringLiteral("{6f1c2a9e-0b4d-4c8e-9a51-3d2f7e8b1c40}");
        QTest::newRow("main camera") << "main/camera/5" << QString() << 1 << quint64(5) << true;
        QTest::newRow("uuid map") << uuid + "/map/3" << uuid << 3 << quint64(3) << true;
        QTest::newRow("every type") << "main/zone_control/1" << QString() << 7 << quint64(1) << true;
        QTest::newRow("kind 0 keeps server and id") << "srv//9" << "srv" << 0 << quint64(9) << true;
        QTest::newRow("four parts") << "a/b/c/d" << QString() << 0 << quint64(0) << false;
        QTest::newRow("two parts") << "main/camera" << QString() << 0 << quint64(0) << false;
        QTest::newRow("unknown type") << "main/Camera/5" << QString() << 0 << quint64(5) << false;
        QTest::newRow("non-numeric id") << "srv/plan/x1" << "srv" << 4 << quint64(0) << false;
        QTest::newRow("id beyond 32 bits") << "main/camera/4294967296" << QString() << 1 << quint64(0) << false;
        QTest::newRow("largest id") << "main/camera/4294967295" << QString() << 1 << quint64(4294967295u) << true;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QFETCH(int, type);
        QFETCH(quint64, id);
        QFETCH(bool, round_trips);
        const entry_key key = entry_key::from_string(text);
        QCOMPARE(key.server, server);
        QCOMPARE(key.type, type);
        QCOMPARE(key.id, id);
        QCOMPARE(key.is_valid(), type != 0);
        if (round_trips)
            QCOMPARE(key.to_string(), text);
    }

    void texts()
    {
        QCOMPARE(entry_key(QString(), storage::camera, 5).to_string(), QStringLiteral("main/camera/5"));
        QCOMPARE(entry_key(QStringLiteral("s"), 0, 2).to_string(), QStringLiteral("s//2"));
        QCOMPARE(entry_key(QString(), storage::plan, quint64(1) << 40).to_string(),
                 QStringLiteral("main/plan/1099511627776"));
        QCOMPARE(entry_key(QString(), storage::plan, 12).to_display_string(), QStringLiteral("основной/план/12"));
        QCOMPARE(entry_key(QStringLiteral("s"), 9, 1).to_display_string(), QStringLiteral("s/неизвестный/1"));
        const storage::entry_change change{storage::entry_change::edited, entry_key(QString(), storage::map, 3)};
        QCOMPARE(change.description(), QStringLiteral("редактирование основной/карта/3"));
        QCOMPARE((storage::entry_change{5, entry_key()}).description(), QStringLiteral("неизвестно основной/неизвестный/0"));
    }

    // Server identifiers are free text: whatever placeholders they hold print as
    // they are and read back.
    void servers_with_placeholders_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("%1 inside") << "srv%1x";
        QTest::newRow("%1 alone") << "%1";
        QTest::newRow("%2") << "%2";
        QTest::newRow("%3") << "a%3";
        QTest::newRow("every number") << "%1%2%3%4";
        QTest::newRow("localised") << "%L1";
        QTest::newRow("percent at the end") << "100%";
    }
    void servers_with_placeholders()
    {
        QFETCH(QString, server);
        const entry_key key(server, storage::camera, 5);
        QCOMPARE(key.to_string(), server + QStringLiteral("/camera/5"));
        QCOMPARE(entry_key::from_string(key.to_string()), key);
        QCOMPARE(entry_key::list_from_string(entry_key::list_to_string({key, key})), (QList<entry_key>{key, key}));
        QCOMPARE(key.to_display_string(), server + QStringLiteral("/камера/5"));
        const storage::entry_change change{storage::entry_change::removed, key};
        QCOMPARE(change.description(), QStringLiteral("удаление ") + server + QStringLiteral("/камера/5"));
    }

    void lists()
    {
        const QList<entry_key> keys{entry_key(QString(), storage::camera, 1), entry_key(QStringLiteral("s"), storage::map, 2)};
        QCOMPARE(entry_key::list_to_string(keys), QStringLiteral("main/camera/1,s/map/2"));
        QCOMPARE(entry_key::list_from_string(QStringLiteral("main/camera/1,s/map/2")), keys);
        QCOMPARE(entry_key::list_to_string({}), QString());
        const QList<entry_key> empty = entry_key::list_from_string(QString());
        QCOMPARE(empty.size(), 1);
        QVERIFY(!empty.first().is_valid());
        const QList<entry_key> gap = entry_key::list_from_string(QStringLiteral("main/camera/1,,main/map/2"));
        QCOMPARE(gap.size(), 3);
        QVERIFY(!gap.at(1).is_valid());
    }

    void order()
    {
        const entry_key a(QStringLiteral("a"), storage::map, 9);
        const entry_key b(QStringLiteral("b"), storage::camera, 1);
        const entry_key c(QStringLiteral("b"), storage::camera, 2);
        QVERIFY(a < b && b < c && !(c < b));
        QVERIFY(entry_key(QString(), storage::camera, 1) < entry_key(QString(), storage::map, 1));
        QMap<entry_key, int> map{{c, 1}, {a, 2}, {b, 3}};
        QCOMPARE(map.firstKey(), a);
    }
};

VELUNAR_TEST(entry_key_test)
#include "test_entry_key.moc"
