#include "core/logs/journal.h"
#include "storage/controller.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using storage::entry_change;
using storage::entry_key;
using storage::map_info;

namespace {

const QString secondary = QStringLiteral("{0f1e2d3c-aaaa-bbbb-cccc-000000000001}");

logs::record last_record()
{
    return logs::journal::instance()->last_records(1).first();
}

// The lines of every record written since the mark, in order.
QStringList lines_since(qint64 mark)
{
    QStringList lines;
    for (const logs::record& r : logs::journal::instance()->last_records(1000)) {
        if (r.id > mark)
            lines << r.lines;
    }
    return lines;
}

qint64 mark()
{
    const QList<logs::record> last = logs::journal::instance()->last_records(1);
    return last.isEmpty() ? 0 : last.first().id;
}

map_info map(const QString& server, quint64 id, const QString& name, const QString& bounds = QString())
{
    return {entry_key(server, storage::map, id), bounds, name};
}

common::schema plan(const QString& server, int id, const QString& name)
{
    common::schema s;
    s.id = id;
    s.name = name;
    s.parent_id = 1;
    s.server = server;
    s.url = QStringLiteral("http://127.0.0.1/plan/%1").arg(id);
    return s;
}

} // namespace

class storage_controller_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logs::journal::instance()->set_stdout_enabled(false); }

    void instance_is_one_object() { QCOMPARE(storage::controller::instance(), storage::controller::instance()); }

    void servers_are_added_once()
    {
        storage::controller c;
        c.add_server(QString());
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Added server \"main\"")});
        QCOMPARE(last_record().category, int(logs::category::storage));
        QCOMPARE(last_record().function, QStringLiteral("add_server"));
        c.add_maps({map(QString(), 3, QStringLiteral("Plan A"))}, true);

        c.add_server(QString());
        QCOMPARE(last_record().level, logs::message_level::warning);
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Server \"main\" already added")});
        // The first entry stays, with its map.
        QCOMPARE(c.get_map(entry_key(QString(), storage::map, 3)).name, QStringLiteral("Plan A"));
    }

    void maps_are_added_and_replaced()
    {
        storage::controller c;
        c.add_server(QString());
        const map_info first = map(QString(), 3, QStringLiteral("Склад"));
        const qint64 before = mark();
        QList<entry_change> changes = c.add_maps({first, map(QString(), 4, QStringLiteral("Двор"))}, false);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).kind, int(entry_change::added));
        QCOMPARE(changes.at(0).key, first.key);
        QCOMPARE(lines_since(before),
                 (QStringList{QStringLiteral("Adding 2 maps without replacement"), QStringLiteral("Detected 2 changes"),
                              QStringLiteral("добавление основной/карта/3"),
                              QStringLiteral("добавление основной/карта/4")}));

        // Without replace a stored map never changes.
        map_info moved = first;
        moved.bounds = QStringLiteral("55.75,37.61,55.76,37.62");
        QVERIFY(c.add_maps({moved}, false).isEmpty());
        QCOMPARE(c.get_map(first.key), first);

        // With replace an identical record is no change and writes no "Replaced map".
        const qint64 identical = mark();
        QVERIFY(c.add_maps({first}, true).isEmpty());
        QVERIFY(!lines_since(identical).join('\n').contains(QStringLiteral("Replaced map")));
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Detected 0 changes")});

        const qint64 replacing = mark();
        changes = c.add_maps({moved}, true);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).kind, int(entry_change::edited));
        QCOMPARE(c.get_map(first.key), moved);
        QCOMPARE(lines_since(replacing),
                 (QStringList{QStringLiteral("Adding 1 maps with replacement"),
                              QStringLiteral("Replaced map \"основной/карта/3\""), QStringLiteral("Detected 1 changes"),
                              QStringLiteral("редактирование основной/карта/3")}));
    }

    void maps_of_unknown_servers_are_dropped_with_a_warning()
    {
        storage::controller c;
        c.add_server(QString());
        const qint64 before = mark();
        const QList<entry_change> changes =
            c.add_maps({map(secondary, 1, QStringLiteral("x")), map(QString(), 2, QStringLiteral("y"))}, true);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).key.id, quint64(2));
        QVERIFY(lines_since(before).contains(QStringLiteral("Server \"%1\" not found").arg(secondary)));
        QCOMPARE(c.get_map(entry_key(secondary, storage::map, 1)), map_info());
    }

    void schemas_are_added_and_replaced()
    {
        storage::controller c;
        c.add_server(QString());
        c.add_server(secondary);
        const qint64 before = mark();
        // The plan of a server never added is skipped without a record of its own.
        QList<entry_change> changes =
            c.add_schemas({plan(secondary, 12, QStringLiteral("Этаж 1")), plan(QStringLiteral("other"), 5, "z")}, false);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).key, entry_key(secondary, storage::plan, 12));
        QCOMPARE(lines_since(before),
                 (QStringList{QStringLiteral("Detected 1 changes"),
                              QStringLiteral("добавление %1/план/12").arg(secondary)}));

        // Found only under the server that reported it.
        QCOMPARE(c.get_schema(entry_key(secondary, storage::plan, 12)).name, QStringLiteral("Этаж 1"));
        const common::schema missing = c.get_schema(entry_key(QString(), storage::plan, 12));
        QCOMPARE(missing.id, 0);
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Schema \"основной/план/12\" not found")});

        common::schema renamed = plan(secondary, 12, QStringLiteral("Этаж 2"));
        QVERIFY(c.add_schemas({renamed}, false).isEmpty());
        QVERIFY(c.add_schemas({plan(secondary, 12, QStringLiteral("Этаж 1"))}, true).isEmpty());
        changes = c.add_schemas({renamed}, true);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).kind, int(entry_change::edited));
        QCOMPARE(c.get_schema(renamed.key()), renamed);
    }

    void lookups_without_server_or_record()
    {
        storage::controller c;
        const map_info none = c.get_map(entry_key(QString(), storage::map, 3));
        QVERIFY(!none.key.is_valid());
        QCOMPARE(last_record().level, logs::message_level::warning);
        QCOMPARE(last_record().function, QStringLiteral("get_map"));
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Server \"main\" not found")});

        c.add_server(QString());
        c.get_map(entry_key(QString(), storage::map, 3));
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Map \"основной/карта/3\" not found")});

        c.add_schemas({}, true);
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("Detected 0 changes")});
        QCOMPARE(last_record().function, QStringLiteral("process_changes"));
    }
};

VELUNAR_TEST(storage_controller_test)
#include "test_controller.moc"
