#include "settings/geometry.h"
#include "settings/screen_fit.h"
#include "serialization/json_forms.h"
#include "settings/tag_json.h"
#include "settings/sip.h"
#include "settings/talk.h"
#include "support/test_support.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>

#include <limits>

class geometry_sections_test : public QObject
{
    Q_OBJECT

private slots:
    void rect_object()
    {
        const QRect r(-10, 20, 300, 400);
        const QJsonObject o = settings::rect_to_json(r);
        QCOMPARE(settings::json_text(o), QStringLiteral("{\"height\":400,\"width\":300,\"x\":-10,\"y\":20}"));
        QCOMPARE(settings::rect_from_json(o), r);
        // Missing and non-numeric members count as 0.
        QCOMPARE(settings::rect_from_json({{QStringLiteral("x"), 5}, {QStringLiteral("width"), QStringLiteral("9")}}),
                 QRect(5, 0, 0, 0));
        QVERIFY(settings::rect_from_json({}).isNull());
    }

    void tag_object()
    {
        const sidenav_tags::tag_compound tag =
            settings::tag_from_json({{QStringLiteral("type"), QStringLiteral("common_views_element")},
                                     {QStringLiteral("ident"), 7}});
        QCOMPARE(tag.type, sidenav_tags::node_tag::common_views_element);
        QCOMPARE(static_cast<int>(tag.type), 4);
        QCOMPARE(tag.id, 7u);

        const sidenav_tags::tag_compound big(sidenav_tags::node_tag::maps_and_plans_dir, 4000000000u);
        QCOMPARE(settings::tag_from_json(settings::tag_to_json(big)), big);

        const sidenav_tags::tag_compound unknown = settings::tag_from_json(
            {{QStringLiteral("type"), QStringLiteral("nonsense")}, {QStringLiteral("ident"), 3}});
        QCOMPARE(unknown.type, sidenav_tags::node_tag::none);
        QCOMPARE(settings::tag_from_json({}), sidenav_tags::tag_compound());
        const QJsonObject negative{{QStringLiteral("type"), QStringLiteral("private_views_dir")},
                                   {QStringLiteral("ident"), -2}};
        QCOMPARE(settings::tag_from_json(negative).id, 4294967294u);
        const QJsonObject fraction{{QStringLiteral("type"), QStringLiteral("private_views_dir")},
                                   {QStringLiteral("ident"), 1.5}};
        QCOMPARE(settings::tag_from_json(fraction).id, 0u);
    }

    void geometry_reads_and_writes()
    {
        settings::geometry g(QRect(1, 2, 3, 4), true, true);
        QCOMPARE(g.key(), QStringLiteral("geometry"));
        QCOMPARE(g.write().keys(),
                 (QStringList{QStringLiteral("fullscreen"), QStringLiteral("maximized"), QStringLiteral("rect")}));
        settings::geometry back;
        back.read(g.write());
        QCOMPARE(back, g);

        // No "rect": the null rectangle; no "maximized": the value stays.
        back.read(QJsonObject{{QStringLiteral("fullscreen"), false}});
        QVERIFY(back.rect.isNull());
        QVERIFY(back.maximized);
        QVERIFY(!back.fullscreen);
        QCOMPARE(back.diff(g, QString()),
                 (QStringList{QStringLiteral("geometry/fullscreen"), QStringLiteral("geometry/rect")}));
    }

    void geometry_without_fullscreen()
    {
        settings::geometry g(true, QRect(0, 0, 640, 480));
        QCOMPARE(g.write().keys(), (QStringList{QStringLiteral("maximized"), QStringLiteral("rect")}));
        g.read(QJsonObject{{QStringLiteral("fullscreen"), true}, {QStringLiteral("rect"), settings::rect_to_json(g.rect)}});
        QVERIFY(!g.fullscreen);

        QList<mixins::settings::app_param::record> params = g.params();
        QCOMPARE(params.size(), 2);
        QCOMPARE(params.at(0).name, QStringLiteral("maximized"));
    }

    void geometry_params()
    {
        const settings::geometry g(QRect(10, 20, 300, 400), true, false);
        using record = mixins::settings::app_param::record;
        const QList<record> expected{
            {QStringLiteral("fullscreen"), QStringLiteral("Полный экран"), {}, QStringLiteral("отключено")},
            {QStringLiteral("maximized"), QStringLiteral("Распахнуто"), {}, QStringLiteral("включено")},
            {QStringLiteral("rect"),
             QStringLiteral("Геометрия"),
             {{QStringLiteral("height"), QStringLiteral("Высота"), {}, QStringLiteral("400")},
              {QStringLiteral("width"), QStringLiteral("Ширина"), {}, QStringLiteral("300")},
              {QStringLiteral("x"), QStringLiteral("Положение по ширине"), {}, QStringLiteral("10")},
              {QStringLiteral("y"), QStringLiteral("Положение по высоте"), {}, QStringLiteral("20")}},
             QString()},
        };
        QCOMPARE(g.params(), expected);
    }

    // A stored rectangle comes back wholly on a screen: kept where it lies on one,
    // pushed in from a screen's edge, brought back from where no screen is, given a
    // size when it had none, shrunk to a screen larger than it.
    void visible_rect_moves_lost_windows_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QSize>("size");
        QTest::newRow("on the screen") << QRect(5, 5, 640, 480) << true << QSize(640, 480);
        QTest::newRow("over the right edge") << QRect(500, 100, 640, 480) << false << QSize(640, 480);
        QTest::newRow("off to the right") << QRect(3000, 100, 640, 480) << false << QSize(640, 480);
        QTest::newRow("far left") << QRect(-3000, 200, 640, 480) << false << QSize(640, 480);
        QTest::newRow("huge negative") << QRect(-32767, 0, 640, 480) << false << QSize(640, 480);
        QTest::newRow("beyond any desktop") << QRect(2000000000, 2000000000, 100, 100) << false
                                            << QSize(settings::fallback_window_width,
                                                     settings::fallback_window_height);
        QTest::newRow("leftmost number") << QRect(std::numeric_limits<int>::min(), 0, 100, 100) << false
                                         << QSize(settings::fallback_window_width,
                                                  settings::fallback_window_height);
        QTest::newRow("zero size") << QRect(10, 10, 0, 0) << false
                                   << QSize(settings::fallback_window_width, settings::fallback_window_height);
        QTest::newRow("larger than the screen") << QRect(0, 0, 10000, 8000) << false << QSize(10000, 8000);
    }

    void visible_rect_moves_lost_windows()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, kept);
        QFETCH(QSize, size);
        QVERIFY(!QGuiApplication::screens().isEmpty());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect shifted =
            stored.isValid() && qAbs(qint64(stored.x())) < 100000 ? stored.translated(screen.topLeft()) : stored;
        const QRect shown = settings::geometry(shifted, false, false).visible_rect();
        if (kept) {
            QCOMPARE(shown, shifted);
            return;
        }
        QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(shown.x())
                                                     .arg(shown.y())
                                                     .arg(shown.width())
                                                     .arg(shown.height())));
        QCOMPARE(shown.size(), size.boundedTo(area.size()));
        // A size of its own: the fallback given.
        if (stored.isEmpty())
            QCOMPARE(settings::on_screen(stored, QSize(300, 200)).size(), QSize(300, 200));
    }

    void sip_section()
    {
        settings::sip_ sip;
        QVERIFY(sip.enable);
        // An absent section stays enabled; a section without "enable" is disabled.
        QVERIFY(!sip.read_section(QJsonObject{}));
        QVERIFY(sip.enable);
        QVERIFY(sip.read_section({{QStringLiteral("sip"), QJsonObject{{QStringLiteral("sn"), QStringLiteral("A1")}}}}));
        QVERIFY(!sip.enable);
        QCOMPARE(sip.sn, QStringLiteral("A1"));

        sip.in_device = {3, QStringLiteral("Микрофон")};
        sip.out_device = {1, QStringLiteral("Динамики")};
        settings::sip_ back;
        back.read(sip.write());
        QCOMPARE(back.in_device.id, 3);
        QCOMPARE(back.in_device.name, QStringLiteral("Микрофон"));
        QCOMPARE(back.out_device.id, 1);
        QCOMPARE(back.out_device.name, QStringLiteral("Динамики"));
        // Device changes are not diff entries.
        QVERIFY(back.diff(sip, QString()).isEmpty());
        back.enable = true;
        back.sn.clear();
        QCOMPARE(back.diff(sip, QString()), (QStringList{QStringLiteral("sip/enable"), QStringLiteral("sip/sn")}));

        back.read(QJsonObject{{QStringLiteral("enable"), true}});
        QCOMPARE(back.in_device.id, 0);
        QVERIFY(back.in_device.name.isEmpty());
    }

    void talk_section()
    {
        settings::talk_ talk;
        talk.device = QStringLiteral("USB Audio");
        QCOMPARE(settings::json_text(talk.write()), QStringLiteral("{\"device\":{\"name\":\"USB Audio\"}}"));
        settings::talk_ back;
        QVERIFY(back.read_section({{QStringLiteral("talk"), talk.write()}}));
        QCOMPARE(back.device, talk.device);
        back.read(QJsonObject{});
        QVERIFY(back.device.isEmpty());
        QVERIFY(back.diff(talk, QString()).isEmpty());
    }
};

VELUNAR_TEST(geometry_sections_test)
#include "test_geometry_sections.moc"
