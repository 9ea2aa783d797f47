#include "api/client.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtGui/QFontDatabase>
#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsScene>

#include <memory>

namespace {

using map = QMap<unsigned long long, QJsonObject>;

const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};

} // namespace

// The scale as drawn: ticks and the bars of records and events, in scene coordinates.
class timeline_flow_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    std::unique_ptr<QWidget> owner;
    VTimelineFlow* flow = nullptr;
    VTimelineController* controller = nullptr;
    int offset = 0; // the main server's offset from UTC, seconds

    // The server's time of seconds since the epoch.
    QDateTime server_time(qint64 seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
    }

    int px_per_tick() const
    {
        const int w = int(flow->scene()->width());
        const int spacing = QFontMetrics(flow->font()).horizontalAdvance(QStringLiteral("00:00")) * 3 / 2;
        const unsigned n = unsigned(w) / unsigned(spacing);
        return int(double(w) / n);
    }

    QList<QGraphicsRectItem*> bars() const
    {
        QList<QGraphicsRectItem*> found;
        for (QGraphicsItem* item : flow->scene()->items(Qt::AscendingOrder)) {
            if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item))
                found << rect;
        }
        return found;
    }

    // A flow shown 800 px wide, its scale set up at live.
    void make(const QDateTime& live)
    {
        owner = std::make_unique<QWidget>();
        owner->resize(820, 60);
        flow = new VTimelineFlow(owner.get());
        flow->set_zoom_levels(levels);
        controller = new VTimelineController(flow, owner.get());
        controller->setup_scale(live, 86400);
        owner->show();
        flow->resize(802, 60);
        controller->set_translation_time(live);
        controller->set_current_camera(common::camera::ident(QString(), 1));
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
        offset = db::servers::instance()->find(QString())->api()->getTimeOffset();
    }

    void cleanup() { owner.reset(); }

    // A position exactly on a tick: the first tick right of the centre is one period away.
    void first_tick_on_a_tick()
    {
        // 2 h a tick at this width: a position on an even hour of the server's day.
        QDateTime live = server_time(1709647200);
        live = live.addSecs(-3600 * (live.time().hour() % 2));
        make(live);
        QCOMPARE(levels.at(flow->zoom_index()), 7200.0);
        const int centre = int(flow->scene()->width() * 0.5);
        const int bottom = int(flow->scene()->height() - 1);
        int first = INT_MAX;
        for (QGraphicsItem* item : flow->scene()->items()) {
            auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item);
            if (line && line->line().x1() == line->line().x2() && line->line().y2() == bottom && line->line().y1() > 0
                && line->line().x1() > centre)
                first = qMin(first, int(line->line().x1()));
        }
        QCOMPARE(first, centre + px_per_tick());
    }

    void bars_of_records_and_events()
    {
        const qint64 now = 1709647200;
        const QDateTime live = server_time(now);
        make(live);
        const int h = int(flow->scene()->height());
        const int centre = int(flow->scene()->width() * 0.5);
        const int px = px_per_tick();
        const int secs = int(levels.at(flow->zoom_index()));
        // In the archive, an hour back.
        controller->switch_to_archive();
        controller->set_date_time(live.addSecs(-3600));
        const QDateTime position = flow->position();
        map records{{quint64(now - 3600 - 600), {{"TS", double(now - 3600 - 600)}, {"Duration", 300.0}}}};
        map events{{1, {{"ID", 1}, {"Time", double(now - 3600 + 60)}, {"EventSubjectID", 121}, {"Duration", 120}}},
                   {2, {{"ID", 2}, {"Time", double(now - 3600 + 600)}, {"EventSubjectID", 126}, {"Duration", 60}}},
                   {3, {{"ID", 3}, {"Time", double(now - 3600 + 900)}, {"EventSubjectID", 215}, {"Duration", 60}}}};
        controller->add_sorted_records(common::camera::ident(QString(), 1), &records);
        controller->add_sorted_events(1, &events, common::camera::ident(QString(), 1));
        const auto x_of = [&](qint64 seconds) {
            return centre + int(position.msecsTo(server_time(seconds)) * px / (qint64(secs) * 1000));
        };
        const QList<QGraphicsRectItem*> drawn = bars();
        QCOMPARE(drawn.size(), 3);
        QColor blue(QStringLiteral("#0795df"));
        blue.setAlpha(128);
        QCOMPARE(drawn.at(0)->rect(), QRectF(x_of(now - 4200), h - 7, int(px * 300.0 / secs), 4));
        QCOMPARE(drawn.at(0)->brush().color(), blue);
        QCOMPARE(drawn.at(1)->rect(), QRectF(x_of(now - 3540), h - 9, int(double(px) * 120 / secs), 8));
        QCOMPARE(drawn.at(1)->brush().color(), QColor(QStringLiteral("#fb2a2a")));
        QCOMPARE(drawn.at(2)->rect(), QRectF(x_of(now - 3000), h - 9, int(double(px) * 60 / secs), 8));
        QCOMPARE(drawn.at(2)->brush().color(), QColor(QStringLiteral("#00BB77")));

        // At live, bars that run on end at the centre line.
        records = {{quint64(now - 600), {{"TS", double(now - 600)}, {"Duration", 3600.0}}}};
        events = {{4, {{"ID", 4}, {"Time", double(now - 300)}, {"EventSubjectID", 126}, {"Duration", 3600}}}};
        controller->go_online();
        controller->update_datetime(live);
        const QList<QGraphicsRectItem*> at_live = bars();
        QCOMPARE(at_live.size(), 2);
        for (const QGraphicsRectItem* bar : at_live)
            QCOMPARE(int(bar->rect().right()), centre);
    }

    // Every cell of a grid has a timeline: the font they draw with is added to the
    // font database once per process, not once per timeline (each copy held its
    // own few hundred kilobytes for good).
    void font_added_once()
    {
        const auto added_fonts = [] {
            int count = 0;
            for (int id = 0; id < 1000; ++id)
                count += QFontDatabase::applicationFontFamilies(id).isEmpty() ? 0 : 1;
            return count;
        };
        { VTimelineFlow first; }
        const int before = added_fonts();
        QVERIFY(before >= 1);
        QString family;
        for (int i = 0; i < 5; ++i) {
            VTimelineFlow flow;
            family = flow.font().family();
        }
        QCOMPARE(added_fonts(), before);
        QVERIFY(!family.isEmpty());
        QCOMPARE(VTimelineFlow().font().family(), family);
    }

    // Durations from a server that cannot be right: bars never run backwards, past
    // the live point nor out of the scene.
    void hostile_durations_data()
    {
        QTest::addColumn<double>("duration");
        QTest::newRow("1e12 s") << 1e12;
        QTest::newRow("beyond 64 bits") << 1e300;
        QTest::newRow("negative") << -5000.0;
        QTest::newRow("huge negative") << -1e12;
    }

    void hostile_durations()
    {
        QFETCH(double, duration);
        const qint64 now = 1709647200;
        const QDateTime live = server_time(now);
        make(live);
        controller->switch_to_archive();
        controller->set_date_time(live.addSecs(-3600));
        const QDateTime position = flow->position();
        const int centre = int(flow->scene()->width() * 0.5);
        const int px = px_per_tick();
        const int secs = int(levels.at(flow->zoom_index()));
        const int live_x = centre + int(position.msecsTo(live) * px / (qint64(secs) * 1000));
        const qint64 start = now - 3600 - 600;
        map records{{quint64(start), {{"TS", double(start)}, {"Duration", duration}}}};
        map events{{1, {{"ID", 1}, {"Time", double(start)}, {"EventSubjectID", 121}, {"Duration", duration}}}};
        controller->add_sorted_records(common::camera::ident(QString(), 1), &records);
        controller->add_sorted_events(1, &events, common::camera::ident(QString(), 1));
        const int start_x = centre + int(position.msecsTo(server_time(start)) * px / (qint64(secs) * 1000));
        const QList<QGraphicsRectItem*> drawn = bars();
        for (const QGraphicsRectItem* bar : drawn) {
            QVERIFY2(bar->rect().width() >= 0, qPrintable(QString::number(bar->rect().width())));
            QCOMPARE(int(bar->rect().left()), start_x);
            // Within a pixel of rounding: the bars end at the live point.
            const int right = int(bar->rect().right());
            QVERIFY2(right <= live_x + 1, qPrintable(QStringLiteral("%1 > %2").arg(right).arg(live_x)));
            if (duration > 0)
                QVERIFY2(right >= live_x - 1, qPrintable(QStringLiteral("%1 < %2").arg(right).arg(live_x)));
        }
    }
};

VELUNAR_TEST(timeline_flow_test)
#include "test_timeline_flow.moc"
