#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "common/directory.h"
#include "storage/schema.h"
#include "common/view.h"
#include "storage/map_info.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using common::directory;
using common::view;
using storage::entry_key;
using cell = common::view::cell;
using ident = common::camera::ident;

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The records written since the mark at the level, as "function: line".
QStringList records_since(qint64 mark, logs::message_level level)
{
    QStringList texts;
    for (const logs::record& r : logs::journal::instance()->last_records(1000)) {
        if (r.id > mark && r.level == level)
            texts << r.function + QStringLiteral(": ") + r.lines.join('\n');
    }
    return texts;
}

// camera 7, two empty cells, map 3, one empty cell
QList<cell> five_cells()
{
    return {cell(ident(QString(), 7, common::camera::data(false, true, false, common::camera::angle::cw90))), cell(),
            cell(), cell(storage::map_info{entry_key(QString(), storage::map, 3), QString(), QStringLiteral("m")}),
            cell()};
}

} // namespace

class view_json_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        logs::journal::instance()->set_stdout_enabled(false);
        common::register_view_meta_types();
    }

    void reader_follows_the_version_data()
    {
        QTest::addColumn<QJsonValue>("version");
        QTest::addColumn<bool>("old_form");
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("2") << QJsonValue(2) << false;
        QTest::newRow("3") << QJsonValue(3) << false;
        QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << false;
    }
    void reader_follows_the_version()
    {
        QFETCH(QJsonValue, version);
        QFETCH(bool, old_form);
        // Both forms' members: the old reader takes "cameras", the new one "cells".
        QJsonObject o = parse(R"({"cameras": [{"id": 4, "guid": ""}], "count": 1, "name": "v",
                                  "cells": [{"key": "main/map/2"}], "grid": {"width": 1, "height": 1}})");
        if (!version.isUndefined())
            o.insert(QStringLiteral("version"), version);
        view v;
        v.read(o);
        QCOMPARE(v.type, int(common::element::view_kind));
        QCOMPARE(v.name, QStringLiteral("v"));
        QCOMPARE(v.cells.size(), 1);
        QCOMPARE(v.cells.at(0).key.type, old_form ? int(storage::camera) : int(storage::map));
        QCOMPARE(v.view_type, old_form ? 0 : 1);
    }

    void new_form_writes_runs_of_empty_cells()
    {
        view v;
        v.id = 12;
        v.name = QStringLiteral("Вход");
        v.grid = view::grid_config(3, 2);
        v.grid.spans = {view::grid_config::span(0, 2, 1)};
        v.count = 6;
        v.cells = five_cells();
        QCOMPARE(v.capacity(), quint64(5));

        // Written at the clock's time.
        const QDateTime written(QDate(2031, 5, 6), QTime(7, 8, 9));
        utils::manual_clock clock(written);
        v.clock = &clock;
        const QJsonObject o = v.write();
        QCOMPARE(o.value("version").toInt(), 2);
        QCOMPARE(o.value("type").toString(), QStringLiteral("view"));
        QVERIFY(!o.contains("bounds"));
        QCOMPARE(qint64(o.value("created").toDouble()), written.toSecsSinceEpoch());
        QCOMPARE(o.value("created"), o.value("updated"));
        clock.advance(61000);
        QCOMPARE(qint64(v.serialize_v2(&clock).value("updated").toDouble()), written.toSecsSinceEpoch() + 61);
        const QJsonArray entries = o.value("cells").toArray();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).toObject().keys(), (QStringList{"data", "key"}));
        QCOMPARE(entries.at(0).toObject().value("key").toString(), QStringLiteral("main/camera/7"));
        QCOMPARE(entries.at(0).toObject().value("data").toObject().value("rotation").toInt(), 1);
        QCOMPARE(entries.at(1).toObject(), (QJsonObject{{"empty", 2}}));
        QCOMPARE(entries.at(2).toObject(), (QJsonObject{{"key", "main/map/3"}}));

        view back;
        back.read(o);
        QCOMPARE(back.cells, v.cells);
        QCOMPARE(back.cells.at(0).camera.data, v.cells.at(0).camera.data);
        QCOMPARE(back.view_type, 1);
        QCOMPARE(back.count, quint64(6));
        QCOMPARE(back.id, 12);
        QCOMPARE(back.name, v.name);
        QCOMPARE(back.grid.spans, v.grid.spans);
    }

    void camera_views_keep_the_old_form()
    {
        view v;
        v.name = QStringLiteral("cams");
        v.bounds = QStringLiteral("b");
        v.count = 4;
        v.cells = {cell(ident(QStringLiteral("srv"), 3)), cell(), cell(), cell()};
        QJsonObject o = v.write();
        QVERIFY(!o.contains("version"));
        QVERIFY(!o.contains("grid")); // 0 × 0
        QCOMPARE(o.value("type").toInt(), 2);
        QCOMPARE(o.value("bounds").toString(), QStringLiteral("b"));
        QCOMPARE(o.value("count").toInt(), 4);
        QCOMPARE(o.value("cameras").toArray().size(), 4);
        view back;
        back.read(o);
        QCOMPARE(back.cells, v.cells);
        QCOMPARE(back.bounds, v.bounds);
        QCOMPARE(back.count, quint64(4));

        v.grid = view::grid_config(2, 2);
        QCOMPARE(v.write().value("grid").toObject(),
                 (QJsonObject{{"height", 2}, {"spans", QJsonArray()}, {"width", 2}}));
        // One map cell switches to the new form, which drops "bounds".
        v.cells[1] = cell(storage::map_info{entry_key(QString(), storage::map, 1), QStringLiteral("area"), "m"});
        o = v.write();
        QCOMPARE(o.value("version").toInt(), 2);
        QVERIFY(!o.contains("bounds"));
    }

    void new_form_fills_to_capacity()
    {
        view v;
        v.read(parse(R"({"version": 2, "grid": {"width": 2, "height": 2}, "cells": []})"));
        QCOMPARE(v.cells, (QList<cell>{cell(), cell(), cell(), cell()}));
        QCOMPARE(v.count, quint64(4));

        // Without a grid: count and capacity 0, exactly the listed cells.
        v = view();
        v.read(parse(R"({"version": 2, "cells": [{"key": "main/plan/4"}, {"empty": 2}]})"));
        QCOMPARE(v.count, quint64(0));
        QCOMPARE(v.capacity(), quint64(0));
        QCOMPARE(v.cells.size(), 3);
        QCOMPARE(v.cells.at(0).key, entry_key(QString(), storage::plan, 4));
    }

    void new_form_stops_at_a_bad_entry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("message");
        const QString no_key =
            QStringLiteral("deserialize_v2: Missing \"key\" field while loading v2 view data, aborting bad view loading");
        QTest::newRow("no key") << QByteArray(R"({"data": {}})") << no_key;
        QTest::newRow("not an object") << QByteArray("7") << no_key;
        QTest::newRow("camera without data")
            << QByteArray(R"({"key": "main/camera/9"})")
            << QStringLiteral("deserialize_v2: Missing \"data\" field while loading v2 view camera \"main/camera/9\" "
                              "data, aborting bad view loading");
    }
    void new_form_stops_at_a_bad_entry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, message);
        const QByteArray json = R"({"version": 2, "name": "n", "grid": {"width": 3, "height": 3}, "cells": [)"
                                R"({"key": "main/camera/5", "data": {}}, {"key": "bad"}, )"
                                + entry + R"(, {"key": "main/map/1"}]})";
        const qint64 mark = testsupport::journal_mark();
        view v;
        v.read(QJsonDocument::fromJson(json).object());
        // The cells before the bad entry stay; no fill to capacity.
        QCOMPARE(v.name, QStringLiteral("n"));
        QCOMPARE(v.cells.size(), 2);
        QCOMPARE(v.cells.at(0).camera, ident(QString(), 5));
        QVERIFY(!v.cells.at(1).is_valid()); // an unparsable key is kept as an invalid cell
        QCOMPARE(records_since(mark, logs::message_level::error), QStringList{message});
        const logs::record r = logs::journal::instance()->last_records(1).first();
        QCOMPARE(r.category, int(logs::category::core));
        QCOMPARE(r.source, QStringLiteral("Settings"));
    }

    void old_form_count_is_bounded_by_the_grid()
    {
        const qint64 mark = testsupport::journal_mark();
        view v;
        v.read(parse(R"({"count": 15, "grid": {"width": 4, "height": 4}})"));
        QCOMPARE(v.count, quint64(15)); // a stale count within the grid stays
        v.read(parse(R"({"count": 5000, "grid": {"width": 4, "height": 4}})"));
        QCOMPARE(v.count, quint64(16));
        view no_grid;
        no_grid.read(parse(R"({"count": 2000000000})"));
        QCOMPARE(no_grid.count, view::grid_config::max_cells);
        no_grid.read(parse(R"({"count": -3})"));
        QCOMPARE(no_grid.count, quint64(0));
        QCOMPARE(records_since(mark, logs::message_level::warning).size(), 3);
    }

    void grid_sides_are_clamped_data()
    {
        QTest::addColumn<QByteArray>("grid");
        QTest::addColumn<quint64>("width");
        QTest::addColumn<quint64>("height");
        QTest::addColumn<bool>("warns");
        QTest::newRow("in range") << QByteArray(R"({"width": 100, "height": 7})") << quint64(100) << quint64(7) << false;
        QTest::newRow("huge") << QByteArray(R"({"width": 100000, "height": 100000})") << quint64(100) << quint64(100)
                              << true;
        QTest::newRow("negative") << QByteArray(R"({"width": -1, "height": 3})") << quint64(0) << quint64(3) << true;
        QTest::newRow("mistyped keeps") << QByteArray(R"({"width": "9", "height": 2.5})") << quint64(5) << quint64(5)
                                        << false;
    }
    void grid_sides_are_clamped()
    {
        QFETCH(QByteArray, grid);
        QFETCH(quint64, width);
        QFETCH(quint64, height);
        QFETCH(bool, warns);
        view::grid_config g(5, 5);
        const qint64 mark = testsupport::journal_mark();
        g.read(QJsonDocument::fromJson(grid).object());
        QCOMPARE(g.width, width);
        QCOMPARE(g.height, height);
        QCOMPARE(records_since(mark, logs::message_level::warning).isEmpty(), !warns);
    }

    void spans_that_do_not_fit_are_dropped_data()
    {
        QTest::addColumn<QByteArray>("spans");
        QTest::addColumn<int>("kept");
        // A 4 × 3 grid: positions 0..11, rows of 4.
        QTest::newRow("fits") << QByteArray(R"([{"origin": 5, "width": 2, "height": 2}])") << 1;
        QTest::newRow("whole grid") << QByteArray(R"([{"origin": 0, "width": 4, "height": 3}])") << 1;
        QTest::newRow("wraps past the row end") << QByteArray(R"([{"origin": 3, "width": 2, "height": 1}])") << 0;
        QTest::newRow("below the grid") << QByteArray(R"([{"origin": 8, "width": 1, "height": 2}])") << 0;
        QTest::newRow("origin outside") << QByteArray(R"([{"origin": 12, "width": 1, "height": 1}])") << 0;
        QTest::newRow("negative origin") << QByteArray(R"([{"origin": -1, "width": 1, "height": 1}])") << 0;
        QTest::newRow("negative size") << QByteArray(R"([{"origin": 0, "width": -1, "height": 1}])") << 0;
        QTest::newRow("empty area") << QByteArray(R"([{"origin": 0, "width": 2, "height": 0}])") << 0;
        QTest::newRow("overlap keeps the first")
            << QByteArray(R"([{"origin": 0, "width": 2, "height": 2}, {"origin": 5, "width": 2, "height": 1}])") << 1;
        QTest::newRow("side by side")
            << QByteArray(R"([{"origin": 0, "width": 2, "height": 2}, {"origin": 2, "width": 2, "height": 2}])") << 2;
    }
    void spans_that_do_not_fit_are_dropped()
    {
        QFETCH(QByteArray, spans);
        QFETCH(int, kept);
        const QJsonArray array = QJsonDocument::fromJson(spans).array();
        view v;
        const qint64 mark = testsupport::journal_mark();
        v.read(QJsonObject{{"version", 2},
                           {"grid", QJsonObject{{"width", 4}, {"height", 3}, {"spans", array}}},
                           {"cells", QJsonArray()}});
        QCOMPARE(v.grid.spans.size(), kept);
        QCOMPARE(records_since(mark, logs::message_level::warning).size(), array.size() - kept);
        if (kept > 0)
            QCOMPARE(v.grid.spans.first().write(), array.first().toObject());
        // Every kept span is one slot, so the fill matches the slot map.
        v.grid.rebuild_slots();
        const QList<int> numbers = v.grid.slot_map.values();
        QCOMPARE(quint64(QSet<int>(numbers.begin(), numbers.end()).size()), v.capacity());
        QCOMPARE(quint64(v.cells.size()), v.capacity());
    }

    void reading_a_grid_again_replaces_its_spans()
    {
        const QJsonObject o = parse(R"({"width": 3, "height": 3, "spans": [{"origin": 0, "width": 2, "height": 2}]})");
        view::grid_config g;
        g.read(o);
        g.read(o);
        QCOMPARE(g.spans, (QList<view::grid_config::span>{view::grid_config::span(0, 2, 2)}));
        // Without "spans" the held spans stay while they still fit.
        g.read(parse(R"({"width": 2})"));
        QCOMPARE(g.spans.size(), 1);
        g.read(parse(R"({"height": 1})"));
        QVERIFY(g.spans.isEmpty());
    }

    void directory_round_trip()
    {
        directory root;
        root.name = QStringLiteral("Объекты");
        auto sub = std::make_shared<directory>();
        sub->name = QStringLiteral("Этаж");
        auto cams = std::make_shared<view>(view::from_camera(ident(QString(), 3)));
        cams->name = QStringLiteral("old");
        auto mixed = std::make_shared<view>();
        mixed->name = QStringLiteral("new");
        mixed->grid = view::grid_config(1, 2);
        mixed->cells = {cell::make_quick_player(), cell::make_zone_control(QStringLiteral("srv"))};
        sub->children = {cams, mixed};
        root.children = {sub};

        const QJsonObject o = root.write();
        QCOMPARE(o.keys(), (QStringList{"childs", "name", "type"}));
        QCOMPARE(o.value("type").toInt(), 1);

        directory back;
        back.children = {std::make_shared<directory>()}; // replaced by the read
        back.read(o);
        QCOMPARE(back.name, root.name);
        QCOMPARE(back.children.size(), 1);
        const auto back_sub = std::dynamic_pointer_cast<directory>(back.children.first());
        QVERIFY(back_sub);
        QCOMPARE(back_sub->children.size(), 2);
        const auto back_old = std::dynamic_pointer_cast<view>(back_sub->children.at(0));
        const auto back_new = std::dynamic_pointer_cast<view>(back_sub->children.at(1));
        QVERIFY(back_old && back_new);
        QCOMPARE(back_old->cells, cams->cells);
        QCOMPARE(back_new->cells, mixed->cells);
        QCOMPARE(back_new->name, QStringLiteral("new"));
    }

    void directory_children_kinds_data()
    {
        QTest::addColumn<QByteArray>("child");
        QTest::addColumn<int>("kind"); // 0: skipped
        QTest::newRow("number 1") << QByteArray(R"({"type": 1})") << 1;
        QTest::newRow("number 2, version 0") << QByteArray(R"({"type": 2, "version": 0})") << 2;
        QTest::newRow("number 5") << QByteArray(R"({"type": 5})") << 0;
        QTest::newRow("text under version 1") << QByteArray(R"({"type": "view", "version": 1})") << 0;
        QTest::newRow("text directory") << QByteArray(R"({"type": "directory", "version": 2})") << 1;
        QTest::newRow("text view") << QByteArray(R"({"type": "view", "version": 3})") << 2;
        QTest::newRow("text under version -1") << QByteArray(R"({"type": "view", "version": -1})") << 2;
        QTest::newRow("not an object") << QByteArray(R"("view")") << 0;
    }
    void directory_children_kinds()
    {
        QFETCH(QByteArray, child);
        QFETCH(int, kind);
        directory d;
        d.read_children(QJsonDocument::fromJson("[" + child + "]").array());
        QCOMPARE(d.children.size(), kind == 0 ? 0 : 1);
        if (kind != 0)
            QCOMPARE(d.children.first()->type, kind);
    }

    // Files and servers may hold anything: a bad child, an absurd grid or run
    // costs that element its oddity, never the load or the rest of the tree.
    void untrusted_tree_loads()
    {
        const QByteArray json = R"({"name": "root", "type": 1, "childs": [
            {"version": 2, "type": "folder", "name": "from a newer client"},
            {"version": 2, "type": "view", "name": "huge", "grid": {"width": 100000, "height": 100000}, "cells": []},
            {"version": 2, "type": "view", "name": "runs", "grid": {"width": 2, "height": 2},
             "cells": [{"key": "main/camera/1", "data": {}}, {"empty": 1000000000}, {"key": "main/map/2"}]},
            {"version": 2, "type": "view", "name": "endless", "cells": [{"empty": 1e300}]},
            {"type": 1, "name": "kept", "childs": [{"type": 2, "name": "inner", "count": 4}]}
        ]})";
        const qint64 mark = testsupport::journal_mark();
        directory root;
        root.read(QJsonDocument::fromJson(json).object());

        QCOMPARE(root.children.size(), 4);
        const auto huge = std::dynamic_pointer_cast<view>(root.children.at(0));
        QCOMPARE(huge->name, QStringLiteral("huge"));
        QCOMPARE(huge->grid.width, quint64(100));
        QCOMPARE(huge->grid.height, quint64(100));
        QCOMPARE(huge->count, quint64(10000));
        QCOMPARE(huge->cells.size(), 10000);

        const auto runs = std::dynamic_pointer_cast<view>(root.children.at(1));
        QCOMPARE(runs->cells.size(), 5); // the camera, a run cut to 3 cells, the map
        QCOMPARE(runs->cells.at(0).camera.id, 1u);
        QCOMPARE(runs->cells.at(4).key, entry_key(QString(), storage::map, 2));

        const auto endless = std::dynamic_pointer_cast<view>(root.children.at(2));
        QCOMPARE(quint64(endless->cells.size()), view::grid_config::max_cells);

        const auto kept = std::dynamic_pointer_cast<directory>(root.children.at(3));
        QVERIFY(kept);
        QCOMPARE(kept->name, QStringLiteral("kept"));
        QCOMPARE(std::dynamic_pointer_cast<view>(kept->children.at(0))->name, QStringLiteral("inner"));

        const QStringList warnings = records_since(mark, logs::message_level::warning);
        QVERIFY2(warnings.contains(QStringLiteral("read_children: Unhandled value \"folder\", element skipped")),
                 qPrintable(warnings.join('\n')));
        QVERIFY(warnings.contains(QStringLiteral("read: Grid height 100000 out of range, set to 100")));
        QVERIFY(warnings.contains(
            QStringLiteral("deserialize_v2: View \"runs\": run of 1000000000 empty cells exceeds its 4 cells, "
                           "shortened to 3")));
    }

    // Cells listed in a file are kept beyond the grid (their contents matter), but never
    // past the largest grid's cells.
    void listed_cells_stop_at_the_largest_grid_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("old form") << "old";
        QTest::newRow("new form") << "new";
    }
    void listed_cells_stop_at_the_largest_grid()
    {
        QFETCH(QString, form);
        const int listed = static_cast<int>(view::grid_config::max_cells) * 3;
        QJsonArray entries;
        for (int i = 1; i <= listed; ++i) {
            if (form == "old")
                entries.append(QJsonObject{{"id", i}});
            else
                entries.append(QJsonObject{{"key", QStringLiteral("main/map/%1").arg(i)}});
        }
        QJsonObject o{{form == "old" ? "cameras" : "cells", entries},
                      {"name", "listed"},
                      {"grid", QJsonObject{{"width", 2}, {"height", 2}}}};
        if (form == "new")
            o.insert("version", 2);
        const qint64 mark = testsupport::journal_mark();
        view v;
        v.read(o);
        QCOMPARE(quint64(v.cells.size()), view::grid_config::max_cells);
        QVERIFY(v.cells.last().is_valid());
        QCOMPARE(records_since(mark, logs::message_level::warning).size(), 1);
    }

    // Views read under one budget hold that many cells in all, whatever their grids
    // ask for; the view at which it runs out keeps the cells read before, and one
    // warning tells.
    void a_read_budget_bounds_the_cells_of_all_views()
    {
        const QJsonObject four_by_four = parse(R"({"version": 2, "grid": {"width": 4, "height": 4}, "cells": []})");
        const QJsonObject cameras = parse(R"({"cameras": [{"id": 1}, {"id": 2}, {}, {"id": 4}]})");
        const qint64 mark = testsupport::journal_mark();
        {
            common::view_read_budget budget(22);
            QCOMPARE(common::view_read_budget::left(), quint64(22));
            view first;
            first.read(four_by_four);
            QCOMPARE(first.cells.size(), 16);
            view second;
            second.read(cameras);
            QCOMPARE(second.cells.size(), 4);
            view third;
            third.read(four_by_four);
            QCOMPARE(third.cells.size(), 2);
            QCOMPARE(third.count, quint64(16)); // the grid stays as it was read
            view fourth;
            fourth.read(cameras);
            QVERIFY(fourth.cells.isEmpty());
            QCOMPARE(common::view_read_budget::left(), quint64(0));
            {
                // An inner budget cannot give more than the outer one has left.
                common::view_read_budget inner(100);
                QCOMPARE(common::view_read_budget::left(), quint64(0));
            }
        }
        QCOMPARE(records_since(mark, logs::message_level::warning).size(), 1);

        // Without a budget each view is bounded on its own.
        QCOMPARE(common::view_read_budget::left(), view::grid_config::max_cells);
        view alone;
        alone.read(four_by_four);
        QCOMPARE(alone.cells.size(), 16);
    }

    void cells_of_every_kind()
    {
        const QString secondary = QStringLiteral("{0f1e2d3c-aaaa-bbbb-cccc-000000000001}");
        common::schema plan;
        plan.id = 8;
        plan.server = secondary;
        const cell from_plan(plan);
        QCOMPARE(from_plan.key, entry_key(secondary, storage::plan, 8));
        QVERIFY(from_plan.is_valid());

        const cell from_map(storage::map_info{entry_key(QString(), storage::map, 0), QStringLiteral("area"), "m"});
        QCOMPARE(from_map.text, QStringLiteral("area"));
        QVERIFY(from_map.is_valid()); // kind map, whatever its number

        QVERIFY(!cell().is_valid());
        QVERIFY(!cell(ident(secondary, 0)).is_valid());
        QVERIFY(cell(ident(secondary, 2)).is_valid());
        QVERIFY(!cell(ident(secondary, 2)).camera.server.isEmpty());
        cell none;
        none.key = entry_key();
        QVERIFY(!none.is_valid());
        QCOMPARE(cell::make_quick_player().key, entry_key(QString(), storage::quick_player, 0));
        QCOMPARE(cell::make_zone_control(secondary).key, entry_key(secondary, storage::zone_control, 0));

        // Equality ignores the camera's view options.
        cell a(ident(QString(), 4, common::camera::data(false)));
        cell b(ident(QString(), 4));
        QCOMPARE(a, b);
        b.text = QStringLiteral("x");
        QVERIFY(a != b);
    }

    void views_travel_in_variants()
    {
        const view v = view::from_camera(ident(QString(), 6));
        const QVariant value = QVariant::fromValue(v);
        QCOMPARE(value.value<view>().cells, v.cells);
        QVERIFY(QMetaType::type("common::view") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("common::view::grid_config") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("common::view::grid_config::span") != QMetaType::UnknownType);
    }
};

VELUNAR_TEST(view_json_test)
#include "test_view_json.moc"
