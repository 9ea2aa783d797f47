#include "sidenav/sidenav_model.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <functional>

using node_tag = sidenav_model::node_tag;

class sidenav_tags_test : public QObject
{
    Q_OBJECT

private slots:
    void names_of_the_node_types()
    {
        const QStringList names{
            QStringLiteral("alarm_monitor"),        QStringLiteral("common_views"),
            QStringLiteral("common_views_dir"),     QStringLiteral("common_views_element"),
            QStringLiteral("private_views"),        QStringLiteral("private_views_dir"),
            QStringLiteral("private_views_element"), QStringLiteral("cameras"),
            QStringLiteral("cameras_server"),       QStringLiteral("cameras_dir"),
            QStringLiteral("cameras_element"),      QStringLiteral("events"),
            QStringLiteral("journal"),              QStringLiteral("tm_report"),
            QStringLiteral("tm_report_dir"),        QStringLiteral("floor_plans"),
            QStringLiteral("floor_plan"),           QStringLiteral("guard_monitor"),
            QStringLiteral("maps_and_plans"),       QStringLiteral("maps_and_plans_dir"),
            QStringLiteral("maps_and_plans_map"),   QStringLiteral("maps_and_plans_plan"),
            QStringLiteral("monitoring"),           QStringLiteral("quick_player_widget"),
            QStringLiteral("screens"),              QStringLiteral("pacs"),
        };
        QCOMPARE(names.size(), 26);
        for (int n = 1; n <= 26; ++n) {
            const node_tag type = static_cast<node_tag>(n);
            QCOMPARE(sidenav_model::node_tag_to_string(type), names.at(n - 1));
            QCOMPARE(sidenav_model::node_tag_from_string(names.at(n - 1)), type);
        }
        QCOMPARE(sidenav_model::node_tag_to_string(node_tag::none), QString());
        QCOMPARE(sidenav_model::node_tag_to_string(static_cast<node_tag>(27)), QString());
        QCOMPARE(sidenav_model::node_tag_to_string(static_cast<node_tag>(-1)), QString());
        QCOMPARE(sidenav_model::node_tag_from_string(QStringLiteral("Cameras")), node_tag::none);
        QCOMPARE(sidenav_model::node_tag_from_string(QString()), node_tag::none);
    }

    void tags()
    {
        const sidenav_model::tag_compound zero;
        QCOMPARE(static_cast<int>(zero.type), 0);
        QCOMPARE(zero.id, 0u);
        const sidenav_model::tag_compound t(node_tag::common_views_element, 4000000000u);
        QCOMPARE(t.to_string(), QStringLiteral("4:4000000000"));
        QVERIFY(t != zero);
        QVERIFY(t != sidenav_model::tag_compound(node_tag::private_views_element, 4000000000u));
        QVERIFY(!(t != sidenav_model::tag_compound(node_tag::common_views_element, 4000000000u)));

        // Random ids keep the type and differ between calls.
        QSet<quint32> ids;
        for (int i = 0; i < 8; ++i) {
            const auto r = sidenav_model::tag_compound::make_random(node_tag::common_views_dir);
            QCOMPARE(r.type, node_tag::common_views_dir);
            ids << r.id;
        }
        QVERIFY(ids.size() > 1);

        sidenav_model::record folder{t, QStringLiteral("Папка"), QIcon(), QVariant(), {}};
        folder.children << sidenav_model::record{zero, QStringLiteral("Вид"), QIcon(), QVariant(), {}};
        QCOMPARE(folder.children.size(), 1);
        QVERIFY(folder.icon.isNull());
        QVERIFY(QVariant::fromValue(t).value<sidenav_model::tag_compound>() == t);
    }

    // Type first, then id, both unsigned: an id above 2^31 sorts after a small one.
    void order_and_predicates()
    {
        using tag = sidenav_model::tag_compound;
        QVERIFY(tag(node_tag::common_views, 4000000000u) < tag(node_tag::common_views_dir, 0));
        QVERIFY(tag(node_tag::common_views_dir, 1) < tag(node_tag::common_views_dir, 4000000000u));
        QVERIFY(!(tag(node_tag::common_views_dir, 1) < tag(node_tag::common_views_dir, 1)));
        QVERIFY(tag(node_tag::pacs, 0) < tag(static_cast<node_tag>(-1), 0));
        QVERIFY(!tag().is_valid());
        QVERIFY(tag(node_tag::alarm_monitor, 0).is_valid());

        const QList<QPair<QString, std::function<bool(const tag&)>>> predicates{
            {QStringLiteral("4 7"), [](const tag& t) { return t.is_view(); }},
            {QStringLiteral("5 6 7"), [](const tag& t) { return t.is_private_view(); }},
            {QStringLiteral("4 7 21"), [](const tag& t) { return t.is_view_or_map(); }},
            {QStringLiteral("2 3 4 5 6 7"), [](const tag& t) { return t.is_view_tree_node(); }},
            {QStringLiteral("19 20 21 22"), [](const tag& t) { return t.is_map_or_plan_node(); }},
            {QStringLiteral("2 3 5 6 8 9 10 12 16 19 20 25"), [](const tag& t) { return t.is_group(); }},
        };
        for (const auto& p : predicates) {
            QStringList types;
            for (int n = 0; n <= 27; ++n) {
                if (p.second(tag(static_cast<node_tag>(n), 1)))
                    types << QString::number(n);
            }
            QCOMPARE(types.join(QLatin1Char(' ')), p.first);
        }
    }

    // One process-wide generator: a seed repeats its sequence, a source replaces it.
    void random_ids_from_one_seedable_source()
    {
        using tag = sidenav_model::tag_compound;
        tag::seed_random(42);
        const tag first = tag::make_random(node_tag::private_views_dir);
        const tag second = tag::make_random(node_tag::common_views_dir);
        tag::seed_random(42);
        QCOMPARE(tag::make_random(node_tag::private_views_dir), first);
        QCOMPARE(tag::make_random(node_tag::common_views_dir).id, second.id);
        QVERIFY(first.id != second.id);

        quint64 next = Q_UINT64_C(0xffffffff00000001);
        tag::set_random_source([&next] { return next++; });
        QCOMPARE(tag::make_random(node_tag::cameras_dir), tag(node_tag::cameras_dir, 1));
        QCOMPARE(tag::make_random(node_tag::cameras_dir), tag(node_tag::cameras_dir, 2));
        tag::set_random_source({});
        tag::seed_random(42);
        QCOMPARE(tag::make_random(node_tag::private_views_dir), first);
    }
};

VELUNAR_TEST(sidenav_tags_test)
#include "test_sidenav_tags.moc"
