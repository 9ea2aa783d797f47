#include "core/utils/manual_clock.h"
#include "displays/VScheduleTimeline.h"
#include "profile_settings.h"
#include "recorded_paint.h"

#include <QtGui/QImage>
#include <QtTest/QtTest>

using settings::structures::schedule_rule;

namespace {

// Wednesday, 3 January 2024, 12:00.
const QDateTime wednesday_noon(QDate(2024, 1, 3), QTime(12, 0));

schedule_rule rule_with_id(qint64 id, int type, const QString& start, const QString& end)
{
    schedule_rule rule = make_rule(type, start, end);
    rule.id = id;
    return rule;
}

// The grid of a timeline of that size, as the widget lays it out.
QRect grid_of(const QSize& size)
{
    return QRect(10 + 34, 10 + 18, size.width() - 20 - 34, size.height() - 20 - 18);
}

int minute_y(const QRect& grid, int minute)
{
    return grid.y() + qRound(double(grid.height()) * minute / 1440);
}

QStringList drawn_texts(VScheduleTimeline& timeline)
{
    testsupport::recording_device device(timeline.size());
    timeline.render(&device);
    QStringList texts;
    for (const testsupport::drawn_text& t : device.engine.texts)
        texts << t.text;
    return texts;
}

QImage rendered(VScheduleTimeline& timeline)
{
    QImage image(timeline.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    timeline.render(&image);
    return image;
}

struct timeline_fixture {
    utils::manual_clock clock{wednesday_noon};
    VScheduleTimeline timeline{nullptr, &clock};

    timeline_fixture(int width = 600) { timeline.resize(width, VScheduleTimeline::fixed_height); }

    QList<VScheduleTimeline::hit> paint()
    {
        rendered(timeline);
        return timeline.hits();
    }
};

} // namespace

class test_schedule_timeline : public QObject
{
    Q_OBJECT

private slots:
    void night_parts_go_to_the_listed_days()
    {
        timeline_fixture f;
        schedule_rule rule = rule_with_id(7, schedule_rule::custom_days, QStringLiteral("22:00"), QStringLiteral("06:00"));
        rule.days = {1, 3};
        rule.wrap_nights = true;
        f.timeline.setRules({rule});
        const QList<VScheduleTimeline::hit> hits = f.paint();

        const QRect grid = grid_of(f.timeline.size());
        const double d = grid.width() / 7.0;
        auto block_at = [&](int day, int from, int to) {
            const int top = minute_y(grid, from);
            return QRect(grid.x() + qRound(day * d) + 2, top, qRound(d) - 4, minute_y(grid, to) - top);
        };
        QList<QRect> blocks;
        for (const VScheduleTimeline::hit& h : hits) {
            QCOMPARE(h.rule_id, qint64(7));
            blocks << h.block;
        }
        // Monday from 22:00 down, Wednesday from the top to 06:00, and the other night.
        QVERIFY(blocks.contains(block_at(0, 22 * 60, 1440)));
        QVERIFY(blocks.contains(block_at(2, 0, 6 * 60)));
        QVERIFY(blocks.contains(block_at(2, 22 * 60, 1440)));
        QVERIFY(blocks.contains(block_at(0, 0, 6 * 60)));
        QCOMPARE(blocks.size(), 4);
    }

    void one_minute_is_two_pixels_high()
    {
        timeline_fixture f;
        schedule_rule monday = rule_with_id(1, schedule_rule::custom_days, QStringLiteral("10:00"), QStringLiteral("10:01"));
        monday.days = {1};
        f.timeline.setRules({monday});
        const QList<VScheduleTimeline::hit> hits = f.paint();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().block.height(), 2);
    }

    void clicks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("where"); // "overlap", "profile", "header"
        QTest::addColumn<qlonglong>("emitted"); // 0: nothing

        QTest::newRow("overlapping own blocks: the first listed") << 600 << "overlap" << 11LL;
        QTest::newRow("another profile's block") << 600 << "profile" << 0LL;
        QTest::newRow("the day header") << 600 << "header" << 0LL;
        QTest::newRow("too narrow for a grid") << 54 << "overlap" << 0LL;
    }

    void clicks()
    {
        QFETCH(int, width);
        QFETCH(QString, where);
        QFETCH(qlonglong, emitted);

        timeline_fixture f(width);
        schedule_rule first = rule_with_id(11, schedule_rule::custom_days, QStringLiteral("08:00"), QStringLiteral("12:00"));
        first.days = {1};
        schedule_rule second = rule_with_id(12, schedule_rule::custom_days, QStringLiteral("10:00"), QStringLiteral("14:00"));
        second.days = {1};
        schedule_rule other = rule_with_id(13, schedule_rule::custom_days, QStringLiteral("08:00"), QStringLiteral("12:00"));
        other.days = {5};
        f.timeline.setRules({first, second});
        f.timeline.setProfiles({{QColor(QStringLiteral("#aa3377")), {other}}});
        f.paint();

        const QRect grid = grid_of(f.timeline.size());
        const double d = grid.width() / 7.0;
        QPoint at;
        if (where == QLatin1String("overlap"))
            at = QPoint(grid.x() + qRound(d / 2), minute_y(grid, 11 * 60));
        else if (where == QLatin1String("profile"))
            at = QPoint(grid.x() + qRound(4 * d + d / 2), minute_y(grid, 10 * 60));
        else
            at = QPoint(grid.x() + qRound(d / 2), grid.y() - 9);

        QSignalSpy clicked(&f.timeline, &VScheduleTimeline::rule_clicked);
        QTest::mouseClick(&f.timeline, Qt::LeftButton, Qt::NoModifier, at);
        if (emitted == 0) {
            QCOMPARE(clicked.count(), 0);
        } else {
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.first().first().toLongLong(), emitted);
        }
        if (width <= 54)
            QVERIFY(f.timeline.hits().isEmpty());
    }

    void highlighted_rule_is_green()
    {
        timeline_fixture f;
        schedule_rule monday = rule_with_id(5, schedule_rule::custom_days, QStringLiteral("08:00"), QStringLiteral("12:00"));
        monday.days = {1};
        f.timeline.setRules({monday});
        const QImage plain = rendered(f.timeline);
        const QPoint centre = f.timeline.hits().first().block.center();
        QCOMPARE(plain.pixelColor(centre), QColor(QStringLiteral("#0795df")));
        f.timeline.setHighlightedRule(5);
        QCOMPARE(rendered(f.timeline).pixelColor(centre), QColor(QStringLiteral("#00bb77")));
    }

    void empty_text_data()
    {
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no data") << false << true;
        QTest::newRow("only a tint") << true << false;
    }

    void empty_text()
    {
        QFETCH(bool, tinted);
        QFETCH(bool, shown);
        timeline_fixture f;
        if (tinted)
            f.timeline.setColor(QColor(QStringLiteral("#3377aa")));
        const QStringList texts = drawn_texts(f.timeline);
        QCOMPARE(texts.contains(QStringLiteral("Расписание не задано")), shown);
        for (const QString& label : {QStringLiteral("Пн"), QStringLiteral("Вс"), QStringLiteral("00:00"),
                                     QStringLiteral("24:00")})
            QVERIFY2(texts.contains(label), qPrintable(label));
    }

    void now_line_moves_with_the_clock()
    {
        timeline_fixture f;
        const QRect grid = grid_of(f.timeline.size());
        const double d = grid.width() / 7.0;
        const QPoint noon(grid.x() + qRound(2 * d + d / 2), minute_y(grid, 12 * 60));
        QCOMPARE(rendered(f.timeline).pixelColor(noon), QColor(QStringLiteral("#e0533d")));
        QVERIFY(f.timeline.repaintPending());
        f.clock.advance(3 * 3600 * 1000);
        QVERIFY(f.timeline.repaintPending());
        QVERIFY(rendered(f.timeline).pixelColor(noon) != QColor(QStringLiteral("#e0533d")));
    }
};

QTEST_MAIN(test_schedule_timeline)
#include "test_schedule_timeline.moc"
