#include "displays/edid.h"
#include "displays/edid_source.h"
#include "displays/manager.h"
#include "displays/edid_blocks.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace testsupport;

class edid_test : public QObject
{
    Q_OBJECT

private slots:
    void names_from_the_block_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hardware_id");

        QTest::newRow("name descriptor") << dell_u2415() << "DEL" << "Dell U2415" << "DEL5B7F";
        QTest::newRow("product code") << with_checksum(edid_block(0x10, 0xAC, 0x7F, 0x5B)) << "DEL" << "Dell 5B7F"
                                      << "DEL5B7F";
        QTest::newRow("padded product code") << edid_block(0x10, 0xAC, 0x0A, 0x00) << "DEL" << "Dell 000A"
                                             << "DEL000A";

        // "XYZ": 24, 25, 26 in three 5-bit letters.
        QByteArray unknown = edid_block(0x63, 0x3A, 0x34, 0x12);
        QTest::newRow("unknown maker, code") << unknown << "XYZ" << "XYZ 1234" << "XYZ1234";
        put_descriptor(unknown, 72, 0xFC, "Wall 55");
        QTest::newRow("unknown maker, name") << unknown << "XYZ" << "XYZ Wall 55" << "XYZ1234";

        QByteArray later = edid_block(0x10, 0xAC, 0x7F, 0x5B);
        put_descriptor(later, 54, 0xFF, "SERIAL123");  // serial number
        put_descriptor(later, 72, 0xFE, "OTHER TEXT"); // plain text
        put_descriptor(later, 90, 0xFC, "P2419H");
        put_descriptor(later, 108, 0xFC, "NOT THIS");
        QTest::newRow("name at 90 after another at 72") << later << "DEL" << "Dell P2419H" << "DEL5B7F";

        QByteArray holds_maker = edid_block(0x10, 0xAC, 0x7F, 0x5B);
        put_descriptor(holds_maker, 54, 0xFC, "DELL U2720Q");
        QTest::newRow("name holding the maker") << holds_maker << "DEL" << "DELL U2720Q" << "DEL5B7F";

        QByteArray no_zeros = edid_block(0x10, 0xAC, 0x7F, 0x5B);
        put_descriptor(no_zeros, 54, 0xFC, "U2415");
        no_zeros[55] = 1; // a detailed timing, not a descriptor
        QTest::newRow("timing is no descriptor") << no_zeros << "DEL" << "Dell 5B7F" << "DEL5B7F";

        QByteArray latin1 = edid_block(0x4C, 0x2D, 0x01, 0x00); // "SAM"
        put_descriptor(latin1, 54, 0xFC, "  S\xE9rie 9\n  ");
        QTest::newRow("Latin-1, trimmed") << latin1 << "SAM" << QString::fromUtf8("Samsung Série 9") << "SAM0001";

        QTest::newRow("127 bytes") << dell_u2415().left(127) << "" << "" << "";
        QTest::newRow("empty") << QByteArray() << "" << "" << "";
        QTest::newRow("512 bytes") << dell_u2415() + QByteArray(384, '\x55') << "DEL" << "Dell U2415" << "DEL5B7F";
    }
    void names_from_the_block()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, maker);
        QFETCH(QString, name);
        QFETCH(QString, hardware_id);
        QCOMPARE(displays::edid_maker_id(block), maker);
        QCOMPARE(displays::edid_monitor_name(block), name);
        QCOMPARE(displays::edid_hardware_id(block), hardware_id);
    }

    void maker_table()
    {
        const QStringList ids{"AAC", "ACR", "AOC", "APP", "ASU", "AUO", "BNQ", "BOE", "CMO", "DEL", "ENC",
                              "EIZ", "GBT", "GSM", "HEI", "HPN", "HSD", "HWP", "IVM", "LEN", "LGD", "MSI",
                              "NEC", "CMN", "PHL", "SAM", "SEC", "SHP", "SNY", "TSB", "VSC", "YMH"};
        const QStringList makers{"AcerView", "Acer",     "AOC",      "Apple",   "ASUS",        "AU Optronics",
                                 "BenQ",     "BOE",      "Chi Mei",  "Dell",    "EIZO",        "EIZO",
                                 "Gigabyte", "LG",       "Hyundai",  "HP",      "HannStar",    "HP",
                                 "iiyama",   "Lenovo",   "LG",       "MSI",     "NEC",         "Innolux",
                                 "Philips",  "Samsung",  "Seiko/Epson", "Sharp", "Sony",       "Toshiba",
                                 "ViewSonic", "Yamaha"};
        QCOMPARE(ids.size(), 32);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(displays::pnp_vendor_name(ids.at(i)), makers.at(i));
        QCOMPARE(displays::pnp_vendor_name(QStringLiteral("del")), QStringLiteral("del"));
        QCOMPARE(displays::pnp_vendor_name(QStringLiteral("QQQ")), QStringLiteral("QQQ"));
    }

    void maker_and_model_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::newRow("model holds the maker") << "Acme" << "acme X1" << "acme X1";
        QTest::newRow("both") << "Acme" << "X1" << "Acme X1";
        QTest::newRow("maker only") << " Acme " << "" << "Acme";
        QTest::newRow("model only") << "" << " X1 " << "X1";
        QTest::newRow("trimmed") << " Dell Inc. " << " U2415- " << "Dell Inc. U2415-";
        QTest::newRow("neither") << "" << "  " << "";
    }
    void maker_and_model()
    {
        QFETCH(QString, maker);
        QFETCH(QString, model);
        QFETCH(QString, name);
        QCOMPARE(displays::maker_model_name(maker, model), name);
    }

    void kernel_connector_files()
    {
        temp_dir root;
        QVERIFY(root.write(QStringLiteral("card0-DP-1/edid"), dell_u2415()));
        QVERIFY(root.write(QStringLiteral("card0-eDP-1/edid"), edid_block(0x4C, 0x2D, 0x01, 0x00)));
        QVERIFY(root.write(QStringLiteral("card0-HDMI-A-1/edid"), QByteArray())); // nothing connected
        QVERIFY(root.write(QStringLiteral("card1-HDMI-A-1/edid"), dell_u2415()));
        QVERIFY(root.write(QStringLiteral("card0-DP-2/edid"), dell_u2415().left(100)));
        QVERIFY(root.write(QStringLiteral("card0-DP-3/edid"), dell_u2415() + QByteArray(1000, '\x01')));
        QVERIFY(root.write(QStringLiteral("renderD128/edid"), dell_u2415()));

        const displays::edid_source source(root.path(), false);
        QCOMPARE(source.edid(QStringLiteral("DP-1")), dell_u2415());
        QCOMPARE(displays::device_monitor_name(QStringLiteral("DP-1"), source), QStringLiteral("Dell U2415"));
        QCOMPARE(displays::device_monitor_name(QStringLiteral("eDP-1"), source), QStringLiteral("Samsung 0001"));
        // The first card with a block.
        QCOMPARE(source.edid(QStringLiteral("HDMI-A-1")), dell_u2415());
        // Short blocks count as none; long ones are cut at 512 bytes.
        QVERIFY(source.edid(QStringLiteral("DP-2")).isEmpty());
        QCOMPARE(source.edid(QStringLiteral("DP-3")).size(), displays::edid_source::max_edid_size);
        // Names match whole connectors only.
        QVERIFY(source.edid(QStringLiteral("P-1")).isEmpty());
        QVERIFY(source.edid(QStringLiteral("DP-.")).isEmpty());
        QVERIFY(source.edid(QStringLiteral("../card0-DP-1")).isEmpty());
        QVERIFY(source.edid(QString()).isEmpty());
        QVERIFY(displays::device_monitor_name(QStringLiteral("DP-9"), source).isEmpty());
        // Off the X platform RandR gives nothing.
        QVERIFY(displays::edid_source::randr_edid(QStringLiteral("DP-1")).isEmpty());
    }

    void monitors_order_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QStringList>("unique_ids");
        QTest::newRow("numbers in names") << QStringList{"DP-10", "DP-2", "DP-1"} << QStringList{"A", "B", "C"}
                                          << QStringList{"DP-1", "DP-2", "DP-10"} << QStringList{"C", "B", "A"};
        QTest::newRow("case") << QStringList{"dp-2", "DP-1", "Dp-3"} << QStringList{"", "", ""}
                              << QStringList{"DP-1", "dp-2", "Dp-3"} << QStringList{"", "", ""};
        QTest::newRow("three equal ids") << QStringList{"DP-3", "DP-1", "DP-2"} << QStringList{"X", "X", "X"}
                                         << QStringList{"DP-1", "DP-2", "DP-3"} << QStringList{"X", "X#1", "X#2"};
        QTest::newRow("repeats among others")
            << QStringList{"HDMI-1", "DP-1", "DP-2", "DP-3"} << QStringList{"X", "Y", "", "X"}
            << QStringList{"DP-1", "DP-2", "DP-3", "HDMI-1"} << QStringList{"Y", "", "X", "X#1"};
    }
    void monitors_order()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, sorted);
        QFETCH(QStringList, unique_ids);
        QList<settings::structures::monitor> monitors;
        for (int i = 0; i < names.size(); ++i) {
            settings::structures::monitor m;
            m.screen_index = 9;
            m.system_name = names.at(i);
            m.hardware_id = ids.at(i);
            monitors << m;
        }
        displays::order_monitors(monitors);
        QStringList got_names, got_ids;
        for (int i = 0; i < monitors.size(); ++i) {
            QCOMPARE(monitors.at(i).screen_index, i);
            got_names << monitors.at(i).system_name;
            got_ids << monitors.at(i).hardware_id;
        }
        QCOMPARE(got_names, sorted);
        QCOMPARE(got_ids, unique_ids);
    }
};

VELUNAR_TEST(edid_test)
#include "test_edid.moc"
