#include "sidenav/sidenav_model.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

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
};

VELUNAR_TEST(sidenav_tags_test)
#include "test_sidenav_tags.moc"
