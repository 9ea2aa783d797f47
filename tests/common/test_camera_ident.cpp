#include "common/application.h"
#include "common/camera/group.h"
#include "common/camera/ident.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using common::camera::angle;
using common::camera::ident;
using common::camera::ident_list;

class camera_ident_test : public QObject
{
    Q_OBJECT

private slots:
    void defaults_and_empty_object()
    {
        ident i;
        i.read(QJsonObject{});
        QVERIFY(!i.is_valid());
        QVERIFY(i.server.isEmpty());
        QVERIFY(i.data.light);
        QVERIFY(!i.data.show_analytics);
        QCOMPARE(i.data.rotation, angle::none);
    }

    void json_round_trip()
    {
        const ident i(QStringLiteral("{a1b2-c3d4}"), 4294967295u, common::camera::data(false, true, true, angle::ccw90));
        const QJsonObject o = i.write();
        QCOMPARE(o.value(QStringLiteral("id")).toInt(), -1);
        ident back;
        back.read(o);
        QCOMPARE(back, i);
        QCOMPARE(back.id, 4294967295u);
        QCOMPARE(back.data, i.data);

        // Without data: server and id survive, the rotation is lost, booleans stay.
        const QJsonObject bare = i.write(true);
        QCOMPARE(bare.keys(), (QStringList{QStringLiteral("guid"), QStringLiteral("id")}));
        ident partial;
        partial.data.rotation = angle::cw180;
        partial.read(bare);
        QCOMPARE(partial, i);
        QCOMPARE(partial.data.rotation, angle::none);
        QVERIFY(partial.data.light);
    }

    void data_read_rules()
    {
        common::camera::data d(false, false, false, angle::cw180);
        d.read(QJsonObject{{QStringLiteral("light"), QStringLiteral("yes")}});
        QVERIFY(!d.light);
        QCOMPARE(d.rotation, angle::none);
        d.read(QJsonObject{{QStringLiteral("rotation"), 2}});
        QCOMPARE(d.rotation, angle::cw180);
        d.read(QJsonObject{{QStringLiteral("rotation"), 1.5}});
        QCOMPARE(d.rotation, angle::none);
        d.read(QJsonObject{{QStringLiteral("rotation"), 17}});
        QCOMPARE(d.rotation, angle::none);
        const auto copy = d.make_shared_copy();
        QCOMPARE(*copy, d);
    }

    void text_forms_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("long_form");
        QTest::addColumn<QString>("short_form");
        QTest::newRow("main") << QString() << 5u << "-/5" << "M5";
        QTest::newRow("braced") << "{a1b2-c3d4}" << 7u << "{a1b2-c3d4}/7" << "a1-d4 7";
        QTest::newRow("largest") << QString() << 4294967295u << "-/4294967295" << "M4294967295";
        QTest::newRow("short server") << "ab" << 1u << "ab/1" << "b-a 1";
    }
    void text_forms()
    {
        QFETCH(QString, server);
        QFETCH(uint, id);
        QFETCH(QString, long_form);
        QFETCH(QString, short_form);
        const ident i(server, id);
        QCOMPARE(i.to_string(false), long_form);
        QCOMPARE(i.to_string(true), short_form);
        QString debug_text;
        QDebug(&debug_text) << i;
        QCOMPARE(debug_text.trimmed(), long_form);
    }

    void equality_ignores_data_and_orders_unsigned()
    {
        const ident a(QStringLiteral("s"), 1, common::camera::data(true));
        const ident b(QStringLiteral("s"), 1, common::camera::data(false, true, true, angle::cw90));
        QVERIFY(a == b);
        QVERIFY(!(a < b) && !(b < a));
        QMap<ident, int> map{{a, 1}, {b, 2}};
        QCOMPARE(map.size(), 1);
        QVERIFY(ident(QStringLiteral("s"), 1) < ident(QStringLiteral("s"), 4294967295u));
        QVERIFY(ident(QString(), 9) < ident(QStringLiteral("a"), 1));
    }

    void lists()
    {
        const ident a(QString(), 1), b(QString(), 2);
        QVERIFY(common::camera::difference({a, b}, {a, b}).isEmpty());
        QCOMPARE(common::camera::difference({a, a, b}, {b}), (ident_list{a, a}));
        const QJsonArray legacy{QJsonObject{{QStringLiteral("GUID"), QStringLiteral("g")}, {QStringLiteral("ID"), 3}},
                                QJsonObject{{QStringLiteral("GUID"), QStringLiteral("g")}, {QStringLiteral("ID"), QStringLiteral("4")}},
                                QStringLiteral("not an object")};
        const ident_list read = common::camera::legacy_ident_list(legacy);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0), ident(QStringLiteral("g"), 3));
        QCOMPARE(read.at(1).id, 0u);
        QVERIFY(read.at(1).data.light);
    }

    void rotation_steps()
    {
        angle a = angle::none;
        for (int i = 1; i <= 4; ++i) {
            common::camera::next_rotation(a);
            QCOMPARE(static_cast<int>(a), i % 4);
        }
    }

    void group_walk()
    {
        common::camera::group root;
        common::camera::group g1, g2, g11;
        g1.name = QStringLiteral("g1");
        g11.name = QStringLiteral("g11");
        g11.cameras = {ident(QString(), 11)};
        g1.groups = {g11};
        g1.cameras = {ident(QString(), 1), ident(QString(), 2)};
        g2.name = QStringLiteral("g2");
        g2.cameras = {ident(QString(), 3)};
        root.groups = {g1, g2};
        root.cameras = {ident(QString(), 100)};

        QStringList seen;
        root.for_each([&](const common::camera::group& g) { seen << g.name; return true; },
                      [&](const ident& i) { seen << QString::number(i.id); return i.id != 1; });
        QCOMPARE(seen, (QStringList{"g1", "g11", "11", "1", "g2", "3", "100"}));

        seen.clear();
        root.for_each([&](const common::camera::group& g) { seen << g.name; return g.name != QLatin1String("g1"); },
                      [&](const ident& i) { seen << QString::number(i.id); return true; });
        // Stopping at g1 ends the root's walk: g2 and the root's own cameras are skipped.
        QCOMPARE(seen, (QStringList{"g1"}));

        seen.clear();
        root.for_each({}, [&](const ident& i) { seen << QString::number(i.id); return true; });
        QCOMPARE(seen, (QStringList{"11", "1", "2", "3", "100"}));
    }

    void edit_mode_flag()
    {
        auto* app = common::application::instance();
        QCOMPARE(app, common::application::instance());
        QVERIFY(!app->edit_mode());
        app->set_edit_mode(true);
        QVERIFY(app->edit_mode());
        app->set_edit_mode(false);
    }

    void meta_types()
    {
        common::camera::register_meta_types();
        for (const char* name : {"common::camera::ident", "common::camera::ident_list", "common::camera::angle"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }
};

VELUNAR_TEST(camera_ident_test)
#include "test_camera_ident.moc"
