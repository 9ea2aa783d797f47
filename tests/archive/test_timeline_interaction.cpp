// The time scale under the mouse and the wheel: clicks, drags, zoom, event steps,
// tool tips; the bookmark buttons and their menus, and the scale's own menu.
#include "api/client.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/qt_output.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

#include <functional>
#include <memory>

namespace {

using map = QMap<unsigned long long, QJsonObject>;
using type = widgets::timeline::bookmark_action_type;

const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
// 2024-03-05 11:07:09 UTC: 14:07:09 at the test server's offset (+03:00).
const qint64 T = 1709636829;

// What a menu showed: each entry's text (separators as "-") and properties.
struct menu_seen {
    bool opened = false;
    QStringList entries;
    QList<QVariantMap> properties;
};

// A bookmark event of the map.
QJsonObject bookmark(quint64 id, qint64 time, const QString& comment = QString(), int author = 0)
{
    return {{"ID", double(id)},
            {"Time", double(time)},
            {"EventSubjectID", 215},
            {"Message2", comment},
            {"UserID", author}};
}

} // namespace

class timeline_interaction_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    QString admin_server;  // the same test server, signed in as an account administrator
    QString viewer_server; // and as a user without archive bookmarks
    int offset = 0;
    std::unique_ptr<QWidget> owner;
    VTimelineFlow* flow = nullptr;
    VTimelineController* controller = nullptr;
    map events;
    QStringList signals_seen;

    QDateTime server_time(qint64 seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
    }

    // A flow 800 px wide at live, in the archive at `at`, camera 1 of the server.
    void make(const QDateTime& live, const QDateTime& at, const QString& camera_server = QString())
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
        controller->set_current_camera(common::camera::ident(camera_server, 1));
        controller->switch_to_archive();
        controller->set_date_time(at);
        signals_seen.clear();
        connect(flow, &VTimelineFlow::date_time_selected, this, [this](QDateTime t, bool r) {
            signals_seen << QStringLiteral("date_time_selected(%1,%2)").arg(t.toString(Qt::ISODateWithMs)).arg(r);
        });
        connect(flow, &VTimelineFlow::rewind_mode, this,
                [this](bool a) { signals_seen << QStringLiteral("rewind_mode(%1)").arg(a); });
        connect(flow, &VTimelineFlow::rewind_process, this, [this](QDateTime t) {
            signals_seen << QStringLiteral("rewind_process(%1)").arg(t.toString(Qt::ISODateWithMs));
        });
        connect(flow, &VTimelineFlow::online_reached, this,
                [this] { signals_seen << QStringLiteral("online_reached"); });
        connect(flow, &VTimelineFlow::bookmark_action, this,
                [this](type kind, common::camera::ident camera, QDateTime t, uint64_t id) {
                    signals_seen << QStringLiteral("bookmark_action(%1,%2,%3,%4)")
                                        .arg(int(kind))
                                        .arg(camera.to_string())
                                        .arg(t.toString(Qt::ISODate))
                                        .arg(id);
                });
    }

    void show_events(const map& value)
    {
        events = value;
        controller->add_sorted_events(1, &events, controller->current_camera());
    }

    void mouse(QEvent::Type kind, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(kind, at, flow->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(flow->viewport(), &event);
    }
    void press(const QPoint& at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void drag_to(const QPoint& at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void hover(const QPoint& at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void release(const QPoint& at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void wheel(const QPoint& at, int delta)
    {
        QWheelEvent event(at, flow->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(flow->viewport(), &event);
    }
    // Runs open and, when it shows a menu, reads it and triggers the entry `choose`.
    menu_seen run_menu(const std::function<void()>& open, const QString& choose = QString())
    {
        menu_seen seen;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            seen.opened = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                seen.entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
                QVariantMap properties;
                for (const QByteArray& name : action->dynamicPropertyNames())
                    properties.insert(QString::fromLatin1(name), action->property(name.constData()));
                seen.properties << properties;
                if (!choose.isEmpty() && action->text() == choose)
                    chosen = action;
            }
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        timer.start(0);
        open();
        timer.stop(); // no menu: nothing is left to fire later
        return seen;
    }
    void right_click(const QPoint& at)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, flow->viewport()->mapToGlobal(at));
        QApplication::sendEvent(flow->viewport(), &event);
    }
    // The view point at the middle of a bookmark button.
    QPoint button_point(const QString& key) const
    {
        return flow->mapFromScene(flow->bookmark_buttons().value(key)->sceneBoundingRect().center());
    }
    QToolButton* button(const QString& key) const
    {
        QGraphicsProxyWidget* proxy = flow->bookmark_buttons().value(key);
        return proxy ? qobject_cast<QToolButton*>(proxy->widget()) : nullptr;
    }
    // Milliseconds that a one-pixel drag moves at zoom 0 (1 s a tick).
    qint64 step_ms() const { return qint64(1.0 / flow->tick_width() * 1000); }
    // Seconds from the position to a time whose x lies px pixels right of it (zoom 6).
    int seconds_for(int px) const
    {
        int d = 0;
        while (qint64(d) * 1000 * flow->tick_width() / (60 * 1000) < px)
            ++d;
        return d;
    }

    static void close_tool_tips()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel"))
                delete widget;
        }
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        db::servers* registry = db::servers::instance();
        QVERIFY2(registry->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                               QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY2(registry->add(QStringLiteral("admin"), server.address(), QStringLiteral("admin"),
                               QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY2(registry->add(QStringLiteral("viewer"), server.address(), QStringLiteral("viewer"),
                               QStringLiteral("viewer-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        admin_server = registry->list().at(1)->ident();
        viewer_server = registry->list().at(2)->ident();
        offset = registry->find(QString())->api()->getTimeOffset();
        QCOMPARE(offset, 3 * 3600);
    }

    void cleanup()
    {
        owner.reset();
        close_tool_tips();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Live 100.5 drag steps of a pixel ahead of the position, at zoom 0.
    void clicks_choose_a_time_up_to_live()
    {
        const QDateTime live = server_time(T);
        make(live, live);
        flow->set_zoom(0);
        const qint64 step = step_ms();
        controller->set_date_time(live.addMSecs(-(100 * step + step / 2)));
        const int centre = flow->centre();

        const QPoint past(centre - 50, 40);
        press(past);
        release(past);
        QCOMPARE(signals_seen,
                 {QStringLiteral("date_time_selected(%1,0)").arg(flow->time_at(past.x()).toString(Qt::ISODateWithMs))});
        QVERIFY(flow->time_at(past.x()) < flow->position());

        // Reverse playback: the click keeps the direction.
        controller->toggle_play(true);
        signals_seen.clear();
        press(past);
        release(past);
        QCOMPARE(signals_seen,
                 {QStringLiteral("date_time_selected(%1,1)").arg(flow->time_at(past.x()).toString(Qt::ISODateWithMs))});

        // Right of the live point: the future, nothing.
        signals_seen.clear();
        const QPoint future(centre + 120, 40);
        QVERIFY(flow->time_at(future.x()) > live);
        press(future);
        release(future);
        QCOMPARE(signals_seen, QStringList());
    }

    void a_drag_rewinds_without_choosing()
    {
        const QDateTime live = server_time(T);
        make(live, live.addSecs(-600));
        flow->set_zoom(0);
        const QDateTime start = flow->position();
        const int centre = flow->centre();
        press(QPoint(centre, 40));
        drag_to(QPoint(centre + 10, 40));
        // Positions reported while dragging neither move nor redraw the scale.
        QSignalSpy redraws(flow, &VTimelineFlow::current_time_string);
        controller->update_datetime(live.addSecs(-300));
        flow->update_position(live.addSecs(-200), true);
        QCOMPARE(redraws.count(), 0);
        // One step of ten pixels: (press x - x) seconds per pixel, in whole milliseconds.
        const QDateTime moved = start.addMSecs(qint64(-10 * (1.0 / flow->tick_width()) * 1000));
        QCOMPARE(flow->position(), moved);
        release(QPoint(centre + 10, 40));
        QCOMPARE(signals_seen,
                 QStringList({QStringLiteral("rewind_mode(1)"),
                              QStringLiteral("rewind_process(%1)").arg(moved.toString(Qt::ISODateWithMs)),
                              QStringLiteral("rewind_mode(0)")}));
    }

    void dragging_to_live_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("online");
        QTest::newRow("half a pixel short") << 101 << true;
        QTest::newRow("two pixels short") << 98 << false;
    }

    void dragging_to_live()
    {
        QFETCH(int, steps);
        QFETCH(bool, online);
        const QDateTime live = server_time(T);
        make(live, live);
        flow->set_zoom(0);
        const qint64 step = step_ms();
        controller->set_date_time(live.addMSecs(-(100 * step + step / 2)));
        const int centre = flow->centre();
        press(QPoint(centre, 40));
        for (int i = 1; i <= steps; ++i)
            drag_to(QPoint(centre - i, 40));
        // Never up to the live time: the last step of the 101 is refused.
        QCOMPARE(flow->position(), live.addMSecs(-(100 - qMin(steps, 100)) * step - step / 2));
        release(QPoint(centre - steps, 40));
        QCOMPARE(signals_seen.contains(QStringLiteral("online_reached")), online);
        QCOMPARE(signals_seen.filter(QStringLiteral("date_time_selected")), QStringList());
        QCOMPARE(signals_seen.last(), online ? QStringLiteral("online_reached") : QStringLiteral("rewind_mode(0)"));
    }

    void zoom_at_the_ends_does_nothing()
    {
        make(server_time(T), server_time(T - 120));
        QSignalSpy zooms(flow, &VTimelineFlow::zoom_changed);
        testsupport::qt_output capture;
        flow->set_zoom(0);
        flow->zoom_in();
        QCOMPARE(flow->zoom_index(), 0);
        flow->set_zoom(14);
        flow->zoom_out();
        QCOMPARE(flow->zoom_index(), 14);
        QCOMPARE(zooms.count(), 0);
        QCOMPARE(capture.lines(), QStringList());
        flow->zoom_in();
        QCOMPARE(capture.lines(), {QStringLiteral("zoom in")});
        QCOMPARE(zooms.count(), 1);
        QCOMPARE(zooms.at(0).at(0).toUInt(), 13u);
    }

    void wheel_zoom_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("delta");
        QTest::newRow("paused, in") << false << 120;
        QTest::newRow("paused, out") << false << -120;
        QTest::newRow("playing, in") << true << 120;
        QTest::newRow("playing, out") << true << -120;
    }

    // Paused, the time under the pointer stays; playing, the position does.
    void wheel_zoom()
    {
        QFETCH(bool, playing);
        QFETCH(int, delta);
        make(server_time(T), server_time(T - 3600));
        if (!playing)
            controller->toggle_play(false);
        QCOMPARE(controller->is_playing(), playing);
        flow->set_zoom(5);
        const QPoint at(flow->centre() + 137, 40);
        const QDateTime under = flow->time_at(at.x());
        const QDateTime position = flow->position();
        testsupport::qt_output capture;
        wheel(at, delta);
        QCOMPARE(flow->zoom_index(), delta > 0 ? 4 : 6);
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("event pos x: %1").arg(at.x()),
                              delta > 0 ? QStringLiteral("zoom in") : QStringLiteral("zoom out")}));
        if (playing) {
            QCOMPARE(flow->position(), position);
        } else {
            QCOMPARE(flow->time_at(at.x()), under);
            QVERIFY(flow->position() != position);
        }
        // Without a point: around the centre, the position stays.
        const QDateTime now_at = flow->position();
        flow->zoom_out();
        QCOMPARE(flow->position(), now_at);
    }

    void steps_between_events()
    {
        const QDateTime at = server_time(T);
        make(server_time(T + 3600), at);
        show_events({{1, {{"ID", 1}, {"Time", double(T - 30)}, {"Duration", 10}, {"EventSubjectID", 126}}},
                     {2, {{"ID", 2}, {"Time", double(T - 8)}, {"Duration", 10}, {"EventSubjectID", 121}}},
                     {3, {{"ID", 3}, {"Time", double(T)}, {"Duration", 0}, {"EventSubjectID", 126}}},
                     {4, {{"ID", 4}, {"Time", double(T + 1)}, {"EventSubjectID", 215}}}});
        // Event 3 begins in the same second; event 2 still runs at T.
        flow->next_event(at);
        flow->previous_event(at);
        // A null time: from the position, here T as well.
        flow->next_event(QDateTime());
        flow->previous_event(QDateTime());
        const QString next
            = QStringLiteral("date_time_selected(%1,0)").arg(server_time(T + 1).toString(Qt::ISODateWithMs));
        const QString previous
            = QStringLiteral("date_time_selected(%1,0)").arg(server_time(T - 30).toString(Qt::ISODateWithMs));
        QCOMPARE(signals_seen, QStringList({next, previous, next, previous}));

        // Nothing after the last one, nothing without a known server.
        signals_seen.clear();
        flow->next_event(server_time(T + 1));
        flow->previous_event(server_time(T - 30));
        controller->set_current_camera(
            common::camera::ident(QStringLiteral("{00000000-0000-0000-0000-000000000009}"), 1));
        flow->set_events(&events);
        flow->next_event(at);
        QCOMPARE(signals_seen, QStringList());
    }

    void tool_tips_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("text");
        QTest::newRow("compact") << true << 45 << QStringLiteral("14:07:09 | вт, 05 марта 2024");
        QTest::newRow("full") << false << 45 << QStringLiteral("14:07:09");
        QTest::newRow("upper half") << false << 20 << QString();
    }

    void tool_tips()
    {
        QFETCH(bool, compact);
        QFETCH(int, y);
        QFETCH(QString, text);
        make(server_time(T + 3600), server_time(T));
        flow->set_compact(compact);
        hover(QPoint(flow->centre(), y));
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), text);
    }

    void bookmark_buttons_group_within_30_px()
    {
        const QDateTime at = server_time(T);
        make(server_time(T + 3600), at);
        flow->set_zoom(6); // a minute a tick: less than a pixel a second
        const int d30 = seconds_for(30);
        const int d31 = seconds_for(31);
        show_events({{7, bookmark(7, T)}, {8, bookmark(8, T + d30)}});
        const int x7 = flow->centre();
        const int x8 = x7 + 30;
        const QString group = QStringLiteral("g7@%1,8@%2,").arg(T).arg(T + d30);
        QCOMPARE(flow->bookmark_buttons().keys(), {group});
        QPointer<QGraphicsProxyWidget> counter = flow->bookmark_buttons().value(group);
        QCOMPARE(counter->pos(), QPointF((x7 + x8) / 2 - 12, 4));
        QCOMPARE(counter->zValue(), 1.0);
        QCOMPARE(button(group)->text(), QStringLiteral("2"));
        QCOMPARE(button(group)->toolTip(), QStringLiteral("2 закладок"));
        QCOMPARE(button(group)->property("bookmark_group").value<bookmark_group_list>(),
                 bookmark_group_list({{7, server_time(T)}, {8, server_time(T + d30)}}));

        // The group survives redraws as the same button.
        controller->update_datetime(at);
        QCOMPARE(flow->bookmark_buttons().value(group), counter.data());

        // A changed group is a new button; the old one goes.
        events.insert(9, bookmark(9, T + 1));
        controller->update_datetime(at);
        const QString bigger = QStringLiteral("g7@%1,9@%2,8@%3,").arg(T).arg(T + 1).arg(T + d30);
        QCOMPARE(flow->bookmark_buttons().keys(), {bigger});
        QVERIFY(!flow->scene()->items().contains(counter.data()));
        QTRY_VERIFY_WITH_TIMEOUT(counter.isNull(), testsupport::event_deadline_ms);

        // 31 px: two buttons, compact at the top.
        show_events({{7, bookmark(7, T)}, {8, bookmark(8, T + d31)}});
        QCOMPARE(flow->bookmark_buttons().keys(), QStringList({QStringLiteral("e7"), QStringLiteral("e8")}));
        QCOMPARE(flow->bookmark_buttons().value(QStringLiteral("e8"))->pos(), QPointF(x7 + 31, 4));
        flow->set_compact(true);
        flow->set_zoom(6);
        QCOMPARE(flow->bookmark_buttons().value(QStringLiteral("e7"))->pos(), QPointF(x7, 0));
        QCOMPARE(button(QStringLiteral("e7"))->property("event_id").toULongLong(), 7ull);
        QCOMPARE(button(QStringLiteral("e7"))->property("timestamp").toDateTime(), server_time(T));

        // Not at exactly the left or the right time; other subjects are no bookmarks.
        const qint64 left = flow->left_time().toSecsSinceEpoch();
        const qint64 right = flow->right_time().toSecsSinceEpoch();
        show_events({{1, bookmark(1, left)},
                     {2, bookmark(2, right)},
                     {3, bookmark(3, left + 1)},
                     {4, {{"ID", 4}, {"Time", double(T)}, {"EventSubjectID", 126}}}});
        QCOMPARE(flow->bookmark_buttons().keys(), {QStringLiteral("e3")});

        // No events map: no buttons.
        controller->set_current_camera(common::camera::ident(QString(), 2));
        flow->update_position(at, false);
        QCOMPARE(flow->bookmark_buttons().size(), 0);
    }

    void clicking_a_bookmark_opens_it()
    {
        const QDateTime at = server_time(T);
        make(server_time(T + 3600), at);
        flow->set_zoom(6);
        show_events({{7, bookmark(7, T - 120, QStringLiteral("дверь"))}});
        const QPoint point = button_point(QStringLiteral("e7"));
        QCOMPARE(flow->button_at(point), button(QStringLiteral("e7")));
        // Released elsewhere: nothing.
        press(point);
        release(QPoint(flow->centre() + 200, 40));
        QCOMPARE(signals_seen, QStringList());
        press(point);
        release(point);
        QCOMPARE(signals_seen,
                 {QStringLiteral("bookmark_action(5,-/1,%1,7)").arg(server_time(T - 120).toString(Qt::ISODate))});
        // The press started no drag.
        QCOMPARE(flow->position(), at);
        // The tool tip: the time and at most 120 characters of the comment.
        QCOMPARE(button(QStringLiteral("e7"))->toolTip(),
                 server_time(T - 120).toString("hh:mm:ss") + QStringLiteral(" · дверь"));
        const QString long_comment(130, QLatin1Char('a'));
        events.insert(7, bookmark(7, T - 120, long_comment));
        flow->update_position(at, false);
        QCOMPARE(button(QStringLiteral("e7"))->toolTip(),
                 server_time(T - 120).toString("hh:mm:ss") + QStringLiteral(" · ") + long_comment.left(120));
    }

    void group_menus_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("journal");
        QTest::newRow("12") << 12 << true;
        QTest::newRow("10") << 10 << false;
    }

    void group_menus()
    {
        QFETCH(int, members);
        QFETCH(bool, journal);
        const QDateTime at = server_time(T);
        make(server_time(T + 3600), at);
        flow->set_zoom(6);
        map value;
        const QString comment_61 = QString(60, QLatin1Char('b')) + QLatin1Char('c');
        for (int i = 1; i <= members; ++i)
            value.insert(i, bookmark(i, T - 100 + i, i == members ? comment_61 : QString()));
        show_events(value);
        QCOMPARE(flow->bookmark_buttons().size(), 1);
        const QString key = flow->bookmark_buttons().firstKey();
        QCOMPARE(button(key)->text(), QString::number(members));

        const QPoint point = button_point(key);
        const menu_seen seen = run_menu(
            [&] {
                press(point);
                release(point);
            },
            journal ? QStringLiteral("Перейти в журнал…") : QString());
        QVERIFY(seen.opened);
        QStringList expected;
        for (int i = members - 9; i <= members; ++i)
            expected << server_time(T - 100 + i).toString("hh:mm:ss");
        expected.last() += QStringLiteral(" · ") + QString(60, QLatin1Char('b')) + QStringLiteral("…");
        if (journal)
            expected << QStringLiteral("-") << QStringLiteral("Перейти в журнал…");
        QCOMPARE(seen.entries, expected);
        QCOMPARE(seen.properties.at(0).value("event_id").toULongLong(), quint64(members - 9));
        QCOMPARE(seen.properties.at(0).value("timestamp").toDateTime(), server_time(T - 100 + members - 9));
        if (journal) {
            QCOMPARE(seen.properties.last().value("journal_requested"), QVariant(true));
            QCOMPARE(signals_seen,
                     {QStringLiteral("bookmark_action(4,-/1,%1,0)")
                          .arg(server_time(T - 100 + members).toString(Qt::ISODate))});
        } else {
            QCOMPARE(signals_seen, QStringList());
        }

        // Choosing a member opens it; right-clicking the group opens no menu.
        signals_seen.clear();
        run_menu(
            [&] {
                press(point);
                release(point);
            },
            expected.first());
        QCOMPARE(signals_seen,
                 {QStringLiteral("bookmark_action(5,-/1,%1,%2)")
                      .arg(server_time(T - 100 + members - 9).toString(Qt::ISODate))
                      .arg(members - 9)});
        QVERIFY(!run_menu([&] { right_click(point); }).opened);
    }

    void bookmark_menu_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("author");
        QTest::addColumn<bool>("all");
        QTest::newRow("another author") << false << 1 << false;
        QTest::newRow("no author") << false << 0 << false;
        QTest::newRow("the author") << false << 7 << true;
        QTest::newRow("administrator") << true << 7 << true;
        QTest::newRow("administrator, no author") << true << 0 << true;
    }

    void bookmark_menu()
    {
        QFETCH(bool, admin);
        QFETCH(int, author);
        QFETCH(bool, all);
        const QDateTime at = server_time(T);
        make(server_time(T + 3600), at, admin ? admin_server : QString());
        flow->set_zoom(6);
        show_events({{7, bookmark(7, T - 120, QString(), author)}});
        const QPoint point = button_point(QStringLiteral("e7"));
        const menu_seen seen
            = run_menu([&] { right_click(point); }, all ? QStringLiteral("Удалить закладку") : QString());
        const QStringList expected = all
            ? QStringList({QStringLiteral("Открыть в архиве"), QStringLiteral("Изменить комментарий"),
                           QStringLiteral("Удалить закладку"), QStringLiteral("Скачать архив")})
            : QStringList({QStringLiteral("Открыть в архиве"), QStringLiteral("Скачать архив")});
        QCOMPARE(seen.entries, expected);
        const QString camera = common::camera::ident(admin ? admin_server : QString(), 1).to_string();
        if (all)
            QCOMPARE(signals_seen,
                     {QStringLiteral("bookmark_action(6,%1,%2,7)")
                          .arg(camera, server_time(T - 120).toString(Qt::ISODate))});

        signals_seen.clear();
        run_menu([&] { right_click(point); }, QStringLiteral("Скачать архив"));
        QCOMPARE(signals_seen,
                 {QStringLiteral("bookmark_action(2,%1,%2,7)")
                      .arg(camera, server_time(T - 120).toString(Qt::ISODate))});
    }

    // The owner may close the timeline while its menu is open (a nested loop).
    void the_flow_may_go_while_its_menu_is_open()
    {
        make(server_time(T + 3600), server_time(T));
        QPointer<VTimelineFlow> watched = flow;
        bool opened = false;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = true;
            QAction* open = menu->actions().first();
            menu->close();
            open->trigger();
            owner.reset();
        });
        timer.start(0);
        flow->show_bookmark_menu(QPoint(10, 10), 7, server_time(T));
        QVERIFY(opened);
        QVERIFY(watched.isNull());
        QCOMPARE(signals_seen, QStringList());
    }

    void scale_menu_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("offered");
        QTest::newRow("bookmarks allowed") << QStringLiteral("op") << true;
        QTest::newRow("bookmarks not allowed") << QStringLiteral("viewer") << false;
        QTest::newRow("server not known") << QStringLiteral("none") << false;
    }

    void scale_menu()
    {
        QFETCH(QString, which);
        QFETCH(bool, offered);
        const QString camera_server = which == QLatin1String("viewer") ? viewer_server
            : which == QLatin1String("none") ? QStringLiteral("{00000000-0000-0000-0000-000000000009}")
                                             : QString();
        make(server_time(T + 3600), server_time(T), camera_server);
        const QPoint point(flow->centre() + 40, 40);
        const menu_seen seen = run_menu([&] { right_click(point); }, QStringLiteral("Поставить закладку"));
        QCOMPARE(seen.opened, offered);
        if (!offered) {
            QCOMPARE(signals_seen, QStringList());
            return;
        }
        QCOMPARE(seen.entries, {QStringLiteral("Поставить закладку")});
        // No check against the live time here.
        QCOMPARE(signals_seen,
                 {QStringLiteral("bookmark_action(1,-/1,%1,0)").arg(flow->time_at(point.x()).toString(Qt::ISODate))});
    }
};

VELUNAR_TEST(timeline_interaction_test)
#include "test_timeline_interaction.moc"
