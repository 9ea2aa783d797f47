#include "api/client.h"
#include "archive/SelectDateTimeDialog.h"
#include "archive/VPlayerTimeline.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "db/server.h"
#include "db/servers.h"
#include "dialog_answers.h"
#include "playback_controls/VPlaybackControls.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtGui/QScreen>
#include "support/text_fit.h"

#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <memory>

using timeline_test::answer_dialog;
using timeline_test::choose;

namespace {

using map = QMap<unsigned long long, QJsonObject>;

QString iso(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QStringLiteral("invalid");
}

// The timeline's outward signals, by name, in the order emitted.
class timeline_recorder : public QObject
{
public:
    explicit timeline_recorder(VPlayerTimeline& t)
    {
        connect(&t, &VPlayerTimeline::archive, this, [this] { names << "archive"; });
        connect(&t, &VPlayerTimeline::online, this, [this] { names << "online"; });
        connect(&t, &VPlayerTimeline::play, this, [this] { names << "play"; });
        connect(&t, &VPlayerTimeline::pause, this, [this] { names << "pause"; });
        connect(&t, &VPlayerTimeline::speed_changed, this, [this](double s) { names << QStringLiteral("speed(%1)").arg(s); });
        connect(&t, &VPlayerTimeline::date_time_selected, this, [this](QDateTime d, bool r) {
            names << QStringLiteral("date_time_selected(%1,%2)").arg(iso(d)).arg(r);
        });
        connect(&t, &VPlayerTimeline::rewind_mode, this, [this](bool a) { names << QStringLiteral("rewind_mode(%1)").arg(a); });
        connect(&t, &VPlayerTimeline::rewind_process, this,
                [this](QDateTime d) { names << QStringLiteral("rewind_process(%1)").arg(iso(d)); });
    }
    QStringList names;
};

QPushButton* timeline_button(const QWidget& owner, const char* name)
{
    return owner.findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

// The timeline of a single camera cell and the playback controls it drives.
class player_timeline_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;
    int offset = 0; // the main server's offset from UTC, seconds
    const qint64 now = 1709647200;
    QDateTime live;
    std::unique_ptr<VPlayerTimeline> timeline;
    VTimelineController* controller = nullptr;
    map events;

    QDateTime server_time(qint64 seconds) const
    {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
    }

    // A timeline shown, its scale set up at live, camera 1 of the main server, with
    // an event ten minutes before and one ten minutes after `position`.
    void make()
    {
        timeline = std::make_unique<VPlayerTimeline>();
        timeline->resize(829, 40);
        timeline->setup_scale(live, 86400);
        timeline->set_translation_time(live);
        timeline->set_date_time(live);
        timeline->show();
        controller = timeline->controller();
        timeline->set_current_camera(common::camera::ident(QString(), 1));
        events = map{{1, {{"ID", 1}, {"Time", double(now - 3600 - 600)}, {"EventSubjectID", 121}, {"Duration", 60}}},
                     {2, {{"ID", 2}, {"Time", double(now - 3600 + 600)}, {"EventSubjectID", 121}, {"Duration", 60}}}};
        timeline->add_sorted_events(1, &events, common::camera::ident(QString(), 1));
    }

    QDateTime position() const { return live.addSecs(-3600); }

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
        live = server_time(now);
    }

    void cleanup() { timeline.reset(); }

    void layout()
    {
        make();
        VTimelineFlow* flow = timeline->flow();
        QCOMPARE(flow->objectName(), QStringLiteral("timeline"));
        QCOMPARE(flow->maximumHeight(), 40);
        QCOMPARE(flow->accessibleName(), QStringLiteral("Шкала времени камеры"));
        QCOMPARE(timeline->objectName(), QStringLiteral("VPlayerTimeline"));
        QCOMPARE(flow->zoom_index() >= 0, true);
        QCOMPARE(flow->events_map(), &events);
    }

    // Null controls: nothing is wired and nothing is mirrored.
    void null_controls()
    {
        make();
        VPlaybackControls controls;
        timeline->set_playback_controls(nullptr);
        controller->switch_to_archive();
        QVERIFY(timeline_button(controls, "online_btn")->isEnabled());
        controller->switch_to_online();
        QVERIFY(timeline_button(controls, "online_btn")->isEnabled());
        QVERIFY(timeline_button(controls, "speed_btn")->isEnabled());
        timeline_recorder r(*timeline);
        emit controls.play_pause_clicked();
        emit controls.online_clicked();
        QVERIFY(r.names.isEmpty());
        QVERIFY(controller->is_playing());
    }

    void attached_controls_mirror_the_controller()
    {
        make();
        VPlaybackControls controls;
        // Attaching shows the state at once: online.
        timeline->set_playback_controls(&controls);
        QVERIFY(!timeline_button(controls, "online_btn")->isEnabled());
        QVERIFY(!timeline_button(controls, "speed_btn")->isEnabled());
        QVERIFY(timeline_button(controls, "play_pause_btn")->isChecked());

        timeline->switch_to_archive();
        QVERIFY(timeline_button(controls, "online_btn")->isEnabled());
        QVERIFY(timeline_button(controls, "speed_btn")->isEnabled());
        timeline->set_controls_state(true, true, 4.0);
        QCOMPARE(timeline_button(controls, "speed_btn")->text(), QStringLiteral("×4"));
        QVERIFY(timeline_button(controls, "rev_play_btn")->isChecked());
        QVERIFY(!timeline_button(controls, "play_pause_btn")->isChecked());
        QCOMPARE(controller->speed(), 4.0);

        timeline->switch_to_online();
        QVERIFY(!timeline_button(controls, "online_btn")->isEnabled());
        QVERIFY(!timeline_button(controls, "speed_btn")->isEnabled());
        QCOMPARE(timeline_button(controls, "speed_btn")->text(), QStringLiteral("×1"));
        QVERIFY(timeline_button(controls, "play_pause_btn")->isChecked());
        QVERIFY(!timeline_button(controls, "rev_play_btn")->isChecked());

        // Online: neither the speed nor the controls change.
        timeline_recorder r(*timeline);
        timeline->set_controls_state(false, false, 8.0);
        QCOMPARE(controller->speed(), 1.0);
        QCOMPARE(timeline_button(controls, "speed_btn")->text(), QStringLiteral("×1"));
        QVERIFY(timeline_button(controls, "play_pause_btn")->isChecked());
        QVERIFY(r.names.isEmpty());
        QVERIFY(!timeline->is_playing()); // the flag itself is kept
    }

    // Each signal of the controls reaches its controller operation.
    void control_signals_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QStringList>("expected");
        const QString at = iso(position());
        QTest::newRow("prev_event") << "prev_event"
                                    << QStringList{QStringLiteral("date_time_selected(%1,0)").arg(iso(position().addSecs(-600))),
                                                   "archive"};
        QTest::newRow("next_event") << "next_event"
                                    << QStringList{QStringLiteral("date_time_selected(%1,0)").arg(iso(position().addSecs(600))),
                                                   "archive"};
        QTest::newRow("online") << "online" << QStringList{"online", "play", "date_time_selected(invalid,0)"};
        QTest::newRow("speed") << "speed" << QStringList{"speed(4)"};
        QTest::newRow("prev_sec") << "prev_sec"
                                  << QStringList{"archive", "pause", "rewind_mode(1)",
                                                 QStringLiteral("rewind_process(%1)").arg(iso(position().addSecs(-1))),
                                                 "rewind_mode(0)"};
        QTest::newRow("next_sec") << "next_sec"
                                  << QStringList{"archive", "pause", "rewind_mode(1)",
                                                 QStringLiteral("rewind_process(%1)").arg(iso(position().addSecs(1))),
                                                 "rewind_mode(0)"};
        QTest::newRow("play_pause") << "play_pause" << QStringList{"archive", "pause"};
        QTest::newRow("rev_play") << "rev_play"
                                  << QStringList{"archive", "play", QStringLiteral("date_time_selected(%1,1)").arg(at)};
    }

    void control_signals()
    {
        QFETCH(QString, signal);
        QFETCH(QStringList, expected);
        make();
        VPlaybackControls controls;
        timeline->set_playback_controls(&controls);
        controller->switch_to_archive();
        timeline->set_date_time(position());
        timeline_recorder r(*timeline);
        if (signal == "prev_event")
            emit controls.prev_event_clicked();
        else if (signal == "next_event")
            emit controls.next_event_clicked();
        else if (signal == "online")
            emit controls.online_clicked();
        else if (signal == "speed")
            emit controls.speed_changed(4.0);
        else if (signal == "prev_sec")
            emit controls.prev_sec_clicked();
        else if (signal == "next_sec")
            emit controls.next_sec_clicked();
        else if (signal == "play_pause")
            emit controls.play_pause_clicked();
        else if (signal == "rev_play")
            emit controls.rev_play_clicked();
        QCOMPARE(r.names, expected);
        if (signal == "speed")
            QCOMPARE(controller->speed(), 4.0);
        // The controls show the outcome.
        QCOMPARE(timeline_button(controls, "play_pause_btn")->isChecked(), controller->is_playing() && !controller->is_reverse());
        QCOMPARE(timeline_button(controls, "online_btn")->isEnabled(), !controller->is_online());
    }

    // Once at a time, kept on the screen; later than live goes live, earlier to the
    // archive, cancel changes nothing.
    void date_time_dialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("online");
        QTest::newRow("earlier") << "earlier"
                                 << QStringList{QStringLiteral("date_time_selected(%1,0)").arg(iso(position().addSecs(-60))),
                                                "archive"}
                                 << false;
        QTest::newRow("later") << "later" << QStringList{"date_time_selected(invalid,0)", "online"} << true;
        QTest::newRow("cancel") << "cancel" << QStringList{} << false;
    }

    void date_time_dialog()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        QFETCH(bool, online);
        make();
        controller->switch_to_archive();
        timeline->set_date_time(position());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCursor::setPos(available.bottomRight() - QPoint(2, 2));
        timeline_recorder r(*timeline);
        int opened = 0;
        QString cut;
        QRect placed;
        QDateTime initial;
        answer_dialog(this, [&](SelectDateTimeDialog* d) {
            ++opened;
            placed = d->geometry();
            initial = d->selected_date_time();
            // Its texts read whole, though the bar's own button sizes surround it.
            cut = testsupport::describe(testsupport::cut_texts(d));
            QVERIFY(d->windowFlags().testFlag(Qt::Popup));
            timeline->open_calendar(); // nothing while open
            if (answer == QLatin1String("earlier"))
                choose(d, position().addSecs(-60));
            else if (answer == QLatin1String("later"))
                choose(d, live.addSecs(120));
            else
                d->reject();
        });
        timeline->open_calendar();
        QCOMPARE(opened, 1);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        QCOMPARE(initial, position());
        QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                             .arg(placed.x())
                                                             .arg(placed.y())
                                                             .arg(placed.width())
                                                             .arg(placed.height())));
        QCOMPARE(r.names, expected);
        QCOMPARE(controller->is_online(), online);
        QVERIFY(!timeline->date_time_dialog());
        QVERIFY(timeline->findChildren<SelectDateTimeDialog*>().isEmpty());
    }

    void destroyed_while_the_dialog_runs()
    {
        make();
        int after = 0;
        connect(timeline.get(), &VPlayerTimeline::date_time_selected, this, [&] { ++after; });
        answer_dialog(this, [&](SelectDateTimeDialog*) { timeline.reset(); });
        timeline->open_calendar();
        QVERIFY(!timeline);
        QCOMPARE(after, 0);
    }
};

VELUNAR_TEST(player_timeline_test)
#include "test_player_timeline.moc"
