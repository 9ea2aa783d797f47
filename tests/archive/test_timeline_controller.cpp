#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <memory>

namespace {

using map = QMap<unsigned long long, QJsonObject>;

const QDateTime live(QDate(2024, 3, 5), QTime(14, 7, 9));
const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};

// Every signal of the controller, by name, in the order emitted.
class controller_recorder : public QObject
{
public:
    explicit controller_recorder(VTimelineController& c)
    {
        connect(&c, &VTimelineController::controls_changed, this, [this] { names << QStringLiteral("controls_changed"); });
        connect(&c, &VTimelineController::archive, this, [this] { names << QStringLiteral("archive"); });
        connect(&c, &VTimelineController::online, this, [this] { names << QStringLiteral("online"); });
        connect(&c, &VTimelineController::play, this, [this] { names << QStringLiteral("play"); });
        connect(&c, &VTimelineController::pause, this, [this] { names << QStringLiteral("pause"); });
        connect(&c, &VTimelineController::date_time_selected, this, [this](QDateTime t, bool r) {
            names << QStringLiteral("date_time_selected(%1,%2)").arg(t.toString(Qt::ISODate)).arg(r);
        });
        connect(&c, &VTimelineController::rewind_mode, this,
                [this](bool a) { names << QStringLiteral("rewind_mode(%1)").arg(a); });
        connect(&c, &VTimelineController::rewind_process, this,
                [this](QDateTime t) { names << QStringLiteral("rewind_process(%1)").arg(t.toString(Qt::ISODate)); });
        connect(&c, &VTimelineController::need_events, this,
                [this](common::camera::ident_list cams, QDateTime from, QDateTime to) {
                    names << QStringLiteral("need_events(%1:%2,%3,%4)")
                                 .arg(cams.value(0).server)
                                 .arg(cams.value(0).id)
                                 .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
                });
        connect(&c, &VTimelineController::need_records, this,
                [this](common::camera::ident cam, QDateTime from, QDateTime to) {
                    names << QStringLiteral("need_records(%1:%2,%3,%4)")
                                 .arg(cam.server)
                                 .arg(cam.id)
                                 .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
                });
    }
    QStringList names;
};

QString at(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

} // namespace

class timeline_controller_test : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> owner;
    VTimelineFlow* flow = nullptr;
    VTimelineController* controller = nullptr;

    // A live view: scale set up at `live`, live time `live`.
    void make()
    {
        owner = std::make_unique<QWidget>();
        owner->resize(800, 60);
        flow = new VTimelineFlow(owner.get());
        flow->set_zoom_levels(levels);
        flow->resize(800, 60);
        controller = new VTimelineController(flow, owner.get());
        // Shown, so that resizes reach the view's layout.
        owner->show();
        controller->setup_scale(live, 86400);
        controller->set_translation_time(live);
        controller->set_date_time(live);
    }

    // Playing forward in archive at the position.
    void archive_at(const QDateTime& position)
    {
        controller->switch_to_archive();
        controller->set_date_time(position);
    }

private slots:
    void cleanup() { owner.reset(); }

    void fresh_controller()
    {
        owner = std::make_unique<QWidget>();
        auto* f = new VTimelineFlow(owner.get());
        VTimelineController c(f);
        QVERIFY(c.is_playing());
        QVERIFY(c.is_online());
        QVERIFY(!c.is_reverse());
        QCOMPARE(c.speed(), 1.0);
        QVERIFY(c.current_date_time().isNull());
        QVERIFY(!c.current_camera().is_valid());
    }

    // What each operation emits, in order, from a given state.
    void transitions_data()
    {
        QTest::addColumn<QString>("state"); // "online", "archive", "archive reverse", "paused"
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("signals_");
        const QString before = at(live.addMSecs(-1000));
        QTest::newRow("999 ms before live, forward") << "archive" << "update -999" << QStringList{"controls_changed", "online"};
        QTest::newRow("1000 ms before live") << "archive" << "update -1000" << QStringList{};
        QTest::newRow("999 ms before live, reversed") << "archive reverse" << "update -999" << QStringList{};
        QTest::newRow("999 ms before live, paused") << "paused" << "update -999" << QStringList{};
        QTest::newRow("toggle forward while forward") << "archive" << "toggle forward"
                                                      << QStringList{"controls_changed", "archive", "pause"};
        QTest::newRow("toggle forward while reversed")
            << "archive reverse" << "toggle forward"
            << QStringList{"controls_changed", "play", QStringLiteral("date_time_selected(%1,0)").arg(at(live.addSecs(-60)))};
        QTest::newRow("toggle reverse while paused")
            << "paused" << "toggle reverse"
            << QStringList{"controls_changed", "archive", "play",
                           QStringLiteral("date_time_selected(%1,1)").arg(at(live.addSecs(-60)))};
        QTest::newRow("step forward near live only pauses") << "archive" << "step forward 500"
                                                            << QStringList{"controls_changed", "archive", "pause"};
        QTest::newRow("step back") << "paused" << "step back"
                                   << QStringList{"rewind_mode(1)", QStringLiteral("rewind_process(%1)").arg(at(live.addSecs(-61))),
                                                  "rewind_mode(0)"};
        QTest::newRow("controls state while online") << "online" << "controls state" << QStringList{};
        QTest::newRow("controls state in archive") << "archive" << "controls state" << QStringList{"controls_changed"};
        QTest::newRow("go online") << "paused" << "go online"
                                   << QStringList{"controls_changed", "online", "play", "date_time_selected(,0)"};
        Q_UNUSED(before);
    }

    void transitions()
    {
        QFETCH(QString, state);
        QFETCH(QString, action);
        QFETCH(QStringList, signals_);
        make();
        const QDateTime position = live.addSecs(-60);
        if (state != QLatin1String("online"))
            archive_at(position);
        if (state == QLatin1String("archive reverse"))
            controller->set_controls_state(true, true, 1.0);
        if (state == QLatin1String("paused"))
            controller->set_controls_state(false, false, 1.0);
        controller_recorder seen(*controller);
        if (action.startsWith(QLatin1String("update "))) {
            controller->update_datetime(live.addMSecs(action.mid(7).toInt()));
        } else if (action == QLatin1String("toggle forward")) {
            controller->toggle_play(false);
        } else if (action == QLatin1String("toggle reverse")) {
            controller->toggle_play(true);
        } else if (action == QLatin1String("step forward 500")) {
            controller->set_date_time(live.addMSecs(-500));
            controller->step_second(true);
            QCOMPARE(flow->position(), live.addMSecs(-500));
        } else if (action == QLatin1String("step back")) {
            controller->step_second(false);
            QCOMPARE(flow->position(), position.addSecs(-1));
        } else if (action == QLatin1String("controls state")) {
            controller->set_controls_state(false, true, 2.0);
            QVERIFY(!controller->is_playing());
            QCOMPARE(controller->speed(), state == QLatin1String("online") ? 1.0 : 2.0);
        } else if (action == QLatin1String("go online")) {
            controller->go_online();
        }
        QCOMPARE(seen.names, signals_);
    }

    // The events and records a camera needs, and only its own.
    void camera_ranges()
    {
        make();
        controller_recorder seen(*controller);
        const common::camera::ident camera(QStringLiteral("srv-a"), 5);
        const QDateTime left = flow->left_time();
        QVERIFY(left.isValid() && left < live);
        controller->set_current_camera(camera);
        QCOMPARE(seen.names, (QStringList{QStringLiteral("need_events(srv-a:5,%1,%2)").arg(at(left), at(live)),
                                          QStringLiteral("need_records(srv-a:5,%1,%2)").arg(at(left), at(live))}));
        // The same camera again: nothing.
        seen.names.clear();
        controller->set_current_camera(camera);
        QVERIFY(seen.names.isEmpty());

        // The left edge moved before what was asked: once, for the gap.
        seen.names.clear();
        controller->set_date_time(live.addSecs(-3 * 86400));
        const QDateTime new_left = flow->left_time();
        emit flow->need_events();
        QCOMPARE(seen.names, (QStringList{QStringLiteral("need_records(srv-a:5,%1,%2)").arg(at(new_left), at(left)),
                                          QStringLiteral("need_events(srv-a:5,%1,%2)").arg(at(new_left), at(left))}));

        // Another server's camera of the same number: ignored.
        map foreign;
        map own;
        controller->add_sorted_records(common::camera::ident(QStringLiteral("srv-b"), 5), &foreign);
        controller->add_sorted_events(5, &foreign, common::camera::ident(QStringLiteral("srv-b"), 5));
        controller->add_sorted_events(6, &foreign);
        QVERIFY(flow->records_map() == nullptr);
        QVERIFY(flow->events_map() == nullptr);
        controller->add_sorted_records(camera, &own);
        controller->add_sorted_events(5, &own, camera);
        QVERIFY(flow->records_map() == &own);
        QVERIFY(flow->events_map() == &own);

        // An invalid camera clears the maps and asks for nothing.
        seen.names.clear();
        controller->set_current_camera(common::camera::ident());
        QVERIFY(flow->records_map() == nullptr);
        QVERIFY(seen.names.isEmpty());
    }

    // In archive the window is symmetric around the position.
    void archive_window()
    {
        make();
        const QDateTime position = live.addSecs(-7200);
        archive_at(position);
        controller_recorder seen(*controller);
        const QDateTime left = flow->left_time();
        const QDateTime to = position.addSecs(left.secsTo(position));
        controller->set_current_camera(common::camera::ident(QString(), 2));
        QCOMPARE(seen.names, (QStringList{QStringLiteral("need_events(:2,%1,%2)").arg(at(left), at(to)),
                                          QStringLiteral("need_records(:2,%1,%2)").arg(at(left), at(to))}));
    }

    void zoom_after_resize()
    {
        owner = std::make_unique<QWidget>();
        auto* f = new VTimelineFlow(owner.get());
        f->set_zoom_levels(levels);
        VTimelineController c(f);
        c.setup_scale(live, 86400);
        owner->resize(900, 40);
        owner->show();
        QSignalSpy zoom(f, &VTimelineFlow::zoom_changed);
        f->resize(802, 40);
        QVERIFY(!zoom.isEmpty());
        const int spacing = QFontMetrics(f->font()).horizontalAdvance(QStringLiteral("00:00")) * 3 / 2;
        const unsigned n = 800u / unsigned(spacing);
        QCOMPARE(f->ticks_across_scene(), double(n));
        int expected = levels.size() - 1;
        for (int i = 0; i < levels.size(); ++i) {
            if (levels.at(i) >= int(86400 / n)) {
                expected = i;
                break;
            }
        }
        QCOMPARE(zoom.last().first().toUInt(), uint(expected));
        // Narrower than one tick spacing: the previous layout stays.
        zoom.clear();
        f->resize(spacing / 2, 40);
        QVERIFY(zoom.isEmpty());
        QCOMPARE(f->ticks_across_scene(), double(n));
    }

    void time_string_is_russian()
    {
        owner = std::make_unique<QWidget>();
        auto* f = new VTimelineFlow(owner.get());
        f->set_zoom_levels(levels);
        f->resize(800, 60);
        owner->show();
        QSignalSpy text(f, &VTimelineFlow::current_time_string);
        f->setup_scale(live, 86400, nullptr);
        QVERIFY(!text.isEmpty());
        QCOMPARE(text.last().first().toString(), QStringLiteral("14:07:09 | вт, 05 марта 2024"));
    }
};

VELUNAR_TEST(timeline_controller_test)
#include "test_timeline_controller.moc"
