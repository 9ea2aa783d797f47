#include "common/grid/data_struct.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <memory>

using common::grid::data_struct;

class grid_data_struct_test : public QObject
{
    Q_OBJECT

private slots:
    void type_names_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("invalid") << 0 << "invalid";
        QTest::newRow("map") << 1 << "map";
        QTest::newRow("plan") << 2 << "plan";
        QTest::newRow("player") << 3 << "player";
        QTest::newRow("quick player") << 4 << "quick player";
        QTest::newRow("zone control") << 5 << "zone control";
        QTest::newRow("6") << 6 << "unknown";
        QTest::newRow("-1") << -1 << "unknown";
    }
    void type_names()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(data_struct::type_name(type), name);
    }

    void derived_content_keeps_its_kind()
    {
        struct map_data : data_struct {
            map_data() : data_struct(map) {}
        };
        const std::unique_ptr<data_struct> content = std::make_unique<map_data>();
        QCOMPARE(content->type(), int(data_struct::map));
    }
};

VELUNAR_TEST(grid_data_struct_test)
#include "test_data_struct.moc"
