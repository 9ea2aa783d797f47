#include "archive/SelectDateTimeDialog.h"
#include "archive/VTimeline.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "archive/VZoomSlider.h"
#include "archive/dialog_placement.h"
#include "dialog_answers.h"
#include "playback_controls/VSpeedSlider.h"
#include "settings/manager.h"
#include "support/qt_output.h"
#include "support/test_support.h"

#include "core/utils/widgets.h"
#include "support/text_fit.h"

#include <QtTest/QtTest>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <memory>

using timeline_test::answer_dialog;
using timeline_test::choose;

namespace {

// A server's time, 2024-03-05 14:07:09 at UTC+3.
const QDateTime live(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 10800);

// The bar's outward signals, by name, in the order emitted.
class recorder : public QObject
{
public:
    explicit recorder(VTimeline& bar)
    {
        connect(&bar, &VTimeline::archive, this, [this] { names << "archive"; });
        connect(&bar, &VTimeline::online, this, [this] { names << "online"; });
        connect(&bar, &VTimeline::play, this, [this] { names << "play"; });
        connect(&bar, &VTimeline::pause, this, [this] { names << "pause"; });
        connect(&bar, &VTimeline::fullscreen, this, [this] { names << "fullscreen"; });
        connect(&bar, &VTimeline::speed_changed, this, [this](double s) { names << QStringLiteral("speed(%1)").arg(s); });
        connect(&bar, &VTimeline::date_time_selected, this, [this](QDateTime t, bool r) {
            names << QStringLiteral("date_time_selected(%1,%2)").arg(t.isValid() ? t.toString(Qt::ISODate) : "invalid").arg(r);
        });
        connect(&bar, &VTimeline::events_button_clicked, this, [this](common::camera::ident_list cams) {
            QStringList ids;
            for (const auto& c : cams)
                ids << QStringLiteral("%1:%2").arg(c.server).arg(c.id);
            names << QStringLiteral("events(%1)").arg(ids.join(','));
        });
        connect(&bar, &VTimeline::rewind_mode, this, [this](bool a) { names << QStringLiteral("rewind_mode(%1)").arg(a); });
    }
    QStringList names;
};

QPushButton* button(const QWidget& owner, const char* name)
{
    return owner.findChild<QPushButton*>(QLatin1String(name));
}

bool shown(const VTimeline& bar, const char* name)
{
    return button(bar, name)->isVisibleTo(&bar);
}

QLayout* online_group(const VTimeline& bar)
{
    return bar.findChild<QLayout*>(QStringLiteral("online_info_group"));
}

// Buttons and labels of the bar without a name: the placeholders.
int placeholders(const VTimeline& bar)
{
    int count = 0;
    for (QWidget* w : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName().isEmpty() && (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)))
            ++count;
    }
    return count;
}

} // namespace

// The timeline bar under a grid.
class timeline_bar_test : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VTimeline> bar;
    VTimelineController* controller = nullptr;

    // A bar of this width, shown, its scale set up at live.
    void make(int width = 1500)
    {
        bar = std::make_unique<VTimeline>();
        bar->resize(width, 200);
        bar->setup_scale(live, 86400);
        bar->set_translation_time(live);
        bar->set_date_time(live);
        bar->show();
        controller = bar->controller();
    }

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { bar.reset(); }

    void modes_and_heights_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("height");
        QTest::newRow("1400") << 1400 << 0 << 110;
        QTest::newRow("1399") << 1399 << 1 << 140;
        QTest::newRow("1000") << 1000 << 1 << 140;
        QTest::newRow("999") << 999 << 2 << 140;
    }

    // The online button and the date label leave the layout in modes 1 and 2 and
    // come back, without placeholders, in mode 0.
    void modes_and_heights()
    {
        QFETCH(int, width);
        QFETCH(int, mode);
        QFETCH(int, height);
        make(width);
        QCOMPARE(bar->mode(), mode);
        QCOMPARE(bar->height(), height);
        QCOMPARE(VTimeline::mode_for_width(width), mode);
        QLayout* group = online_group(*bar);
        auto* online_btn = button(*bar, "online_btn");
        auto* label = bar->findChild<QLabel*>(QStringLiteral("datetime_label"));
        QCOMPARE(group->count(), 2);
        const bool outside = mode != 0;
        QCOMPARE(group->indexOf(online_btn) < 0, outside);
        QCOMPARE(group->indexOf(label) < 0, outside);
        QCOMPARE(placeholders(*bar), outside ? 2 : 0);
        QCOMPARE(online_btn->parentWidget(), bar.get());
        if (outside) {
            QCOMPARE(online_btn->maximumHeight(), 24);
            QCOMPARE(label->minimumHeight(), 24);
        }

        bar->resize(1600, 200);
        QCOMPARE(bar->mode(), 0);
        QCOMPARE(bar->height(), 110);
        QCOMPARE(group->indexOf(online_btn), 0);
        QCOMPARE(group->indexOf(label), 1);
        QCOMPARE(placeholders(*bar), 0);
        QCOMPARE(online_btn->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(label->minimumHeight(), 0);
    }

    // The date text: centred left of the middle in mode 1, at the left in mode 2.
    void date_label_placement()
    {
        make(1200);
        auto* online_btn = button(*bar, "online_btn");
        auto* label = bar->findChild<QLabel*>(QStringLiteral("datetime_label"));
        const QString text = QStringLiteral("14:07:09 | вт, 05 марта 2024");
        bar->on_current_time_string(text);
        QCOMPARE(label->text(), text);
        const int advance = QFontMetrics(label->font()).horizontalAdvance(text);
        QCOMPARE(label->pos(), QPoint(1200 / 2 - advance - 16, 2));
        QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(online_btn->pos(), QPoint(label->x() - online_btn->width() - 16, 2));

        bar->resize(900, 200);
        bar->on_current_time_string(text);
        QCOMPARE(online_btn->pos(), QPoint(10, 10));
        QCOMPARE(label->pos(), QPoint(online_btn->width() + 26, 10));
    }

    // Building the bar connects its slots by name without a warning.
    void construction_warns_of_nothing()
    {
        QStringList warnings;
        {
            testsupport::qt_output capture;
            make(1500);
            warnings = capture.lines(QtWarningMsg);
        }
        for (const QString& text : qAsConst(warnings))
            QVERIFY2(!text.contains(QLatin1String("connectSlotsByName")) && !text.contains(QLatin1String("No matching signal")),
                     qPrintable(text));
    }

    // Resizes within a mode fold nothing; every show folds (mode 2) or unfolds one step.
    void collapse_steps()
    {
        make(1500);
        QVERIFY(!shown(*bar, "action_btn"));
        bar->resize(999, 200);
        QVERIFY(!shown(*bar, "calendar_btn"));
        QVERIFY(!shown(*bar, "fullscreen_btn"));
        QVERIFY(shown(*bar, "events_btn"));
        QVERIFY(shown(*bar, "action_btn"));
        bar->resize(900, 200);
        QVERIFY(shown(*bar, "events_btn"));
        bar->hide();
        bar->show();
        QVERIFY(!shown(*bar, "events_btn"));
        QCOMPARE(bar->collapsed_count(), 3);

        // Wider: one back, the last folded first; then the two others together.
        bar->resize(1200, 200);
        QVERIFY(shown(*bar, "events_btn"));
        QVERIFY(!shown(*bar, "fullscreen_btn"));
        bar->resize(1300, 200);
        QCOMPARE(bar->collapsed_count(), 2);
        bar->resize(1500, 200);
        QVERIFY(shown(*bar, "calendar_btn"));
        QVERIFY(shown(*bar, "fullscreen_btn"));
        QVERIFY(!shown(*bar, "action_btn"));
        QCOMPARE(bar->collapsed_count(), 0);
    }

    // The overflow menu lists the folded buttons in folding order; its entries lead
    // to the dialog, full screen and the events journal of the current camera.
    void action_menu()
    {
        make(999);
        bar->hide();
        bar->show();
        const common::camera::ident camera(QStringLiteral("b"), 7);
        bar->set_current_camera(camera);
        button(*bar, "action_btn")->click();
        auto* menu = button(*bar, "action_btn")->findChild<QMenu*>();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QStringList texts;
        QList<uint> data;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            data << a->data().toUInt();
        }
        QCOMPARE(texts, (QStringList{"Переход к дате", "Полноэкранный просмотр", "Журнал событий"}));
        QCOMPARE(data, (QList<uint>{3, 2, 1}));
        menu->close();

        recorder r(*bar);
        bar->actions_menu_triggered(menu->actions().at(1));
        bar->actions_menu_triggered(menu->actions().at(2));
        QCOMPARE(r.names, (QStringList{"fullscreen", "events(b:7)"}));
        int dialogs = 0;
        answer_dialog(this, [&](SelectDateTimeDialog*) { ++dialogs; });
        bar->actions_menu_triggered(menu->actions().at(0));
        QCOMPARE(dialogs, 1);
        QVERIFY(!bar->date_time_dialog());

        // Clicked again, the menu is built anew.
        button(*bar, "action_btn")->click();
        QCOMPARE(menu->actions().size(), 3);
        menu->close();

        // The events button made unavailable leaves the menu, and no overflow
        // button is left for nothing.
        bar->set_button_available(false);
        bar->set_button_available(bar->fullscreen_button(), false);
        QCOMPARE(bar->collapsed_count(), 1);
        bar->resize(1500, 200);
        QCOMPARE(bar->collapsed_count(), 0);
        QVERIFY(!shown(*bar, "action_btn"));
        QVERIFY(!shown(*bar, "events_btn"));
    }

    void online_and_archive_states()
    {
        make();
        auto* speed = bar->findChild<VSpeedSlider*>(QStringLiteral("speed"));
        QVERIFY(!speed->isEnabled()); // from the start
        bar->switch_to_archive();
        QVERIFY(speed->isEnabled());
        QVERIFY(button(*bar, "online_btn")->isEnabled());
        QVERIFY(button(*bar, "next_sec_btn")->isEnabled());
        speed->findChild<QPushButton*>(QStringLiteral("more_btn"))->click();
        QCOMPARE(speed->speed(), 2.0);

        bar->switch_to_online();
        QVERIFY(!speed->isEnabled());
        QVERIFY(!button(*bar, "online_btn")->isEnabled());
        QVERIFY(!button(*bar, "next_sec_btn")->isEnabled());
        QVERIFY(button(*bar, "prev_sec_btn")->isEnabled());
        QVERIFY(speed->is_normal_speed());
        QVERIFY(button(*bar, "play_pause_btn")->isChecked());

        // Paused in archive, then reverse.
        button(*bar, "play_pause_btn")->click();
        QVERIFY(!button(*bar, "play_pause_btn")->isChecked());
        QCOMPARE(button(*bar, "play_pause_btn")->toolTip(), QStringLiteral("Воспроизведение"));
        QVERIFY(button(*bar, "online_btn")->isEnabled());
        button(*bar, "rev_play_btn")->click();
        QVERIFY(button(*bar, "rev_play_btn")->isChecked());
        QCOMPARE(button(*bar, "rev_play_btn")->toolTip(), QStringLiteral("Пауза"));
        QVERIFY(!button(*bar, "play_pause_btn")->isChecked());
        QCOMPARE(button(*bar, "play_pause_btn")->accessibleName(), QStringLiteral("Пауза"));
    }

    // Away from x1 the speed goes out before play, so that playback starts at it.
    void play_sends_the_speed_first()
    {
        make();
        recorder r(*bar);
        bar->switch_to_archive();
        button(*bar, "play_pause_btn")->click();
        r.names.clear();
        button(*bar, "play_pause_btn")->click();
        QCOMPARE(r.names, (QStringList{"play", QStringLiteral("date_time_selected(%1,0)").arg(live.toString(Qt::ISODate))}));

        bar->findChild<VSpeedSlider*>()->findChild<QPushButton*>(QStringLiteral("more_btn"))->click();
        button(*bar, "play_pause_btn")->click();
        r.names.clear();
        button(*bar, "play_pause_btn")->click();
        QCOMPARE(r.names, (QStringList{"speed(2)", "play",
                                       QStringLiteral("date_time_selected(%1,0)").arg(live.toString(Qt::ISODate))}));
    }

    void max_speed()
    {
        make();
        bar->set_max_speed(4);
        QStringList labels;
        for (const auto& entry : bar->findChild<VSpeedSlider*>()->speed_list())
            labels << entry.first;
        QCOMPARE(labels, (QStringList{"×1/4", "×1/2", "×1", "×2", "×4"}));
    }

    void first_and_last_event_buttons()
    {
        make();
        recorder r(*bar);
        bar->switch_to_archive();
        r.names.clear();
        button(*bar, "first_event_btn")->click();
        button(*bar, "last_event_btn")->click();
        QVERIFY(r.names.isEmpty());
        QVERIFY(shown(*bar, "first_event_btn"));
        bar->collapse_buttons();
        QVERIFY(!shown(*bar, "first_event_btn"));
        QVERIFY(!shown(*bar, "last_event_btn"));
        QVERIFY(!shown(*bar, "calendar_btn"));
        QVERIFY(!shown(*bar, "fullscreen_btn"));
    }

    void one_second_steps()
    {
        make();
        recorder r(*bar);
        bar->switch_to_archive();
        bar->set_date_time(live.addSecs(-60));
        r.names.clear();
        button(*bar, "prev_sec_btn")->click();
        QCOMPARE(r.names, (QStringList{"archive", "pause", "rewind_mode(1)", "rewind_mode(0)"}));
        QCOMPARE(bar->flow()->position(), live.addSecs(-61));
        r.names.clear();
        button(*bar, "next_sec_btn")->click();
        QCOMPARE(bar->flow()->position(), live.addSecs(-60));
        r.names.clear();
        button(*bar, "online_btn")->click();
        QCOMPARE(r.names, (QStringList{"online", "play", "date_time_selected(invalid,0)"}));
    }

    // The dialog opens once at a time; an earlier moment goes to the archive, a
    // later one than live goes live, cancelling changes nothing.
    void date_time_dialog_data()
    {
        QTest::addColumn<QString>("answer"); // "earlier", "later", "cancel"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("online");
        const QDateTime earlier = live.addSecs(-3600);
        QTest::newRow("earlier") << "earlier"
                                 << QStringList{QStringLiteral("date_time_selected(%1,0)").arg(earlier.toString(Qt::ISODate)),
                                                "archive"}
                                 << false;
        QTest::newRow("later") << "later" << QStringList{"online", "play", "date_time_selected(invalid,0)"} << true;
        QTest::newRow("cancel") << "cancel" << QStringList{} << true;
    }

    void date_time_dialog()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        QFETCH(bool, online);
        make();
        // The bar's own look, as the grid gives it: its button rules reach the dialog.
        bar->setStyleSheet(utils::load_stylesheet(QStringLiteral("VTimeline"), true));
        const common::camera::ident_list cameras{common::camera::ident(QString(), 3)};
        bar->set_cameras(cameras);
        recorder r(*bar);
        int opened = 0;
        QString cut;
        QDateTime initial;
        answer_dialog(this, [&](SelectDateTimeDialog* d) {
            ++opened;
            initial = d->selected_date_time();
            QCOMPARE(d->parentWidget(), bar.get());
            // Its texts read whole, though the bar's own button sizes surround it.
            cut = testsupport::describe(testsupport::cut_texts(d));
            QVERIFY(d->windowFlags().testFlag(Qt::Popup));
            QCOMPARE(bar->date_time_dialog(), d);
            // A second click meanwhile opens nothing.
            button(*bar, "calendar_btn")->click();
            bar->on_datetime_label_clicked();
            if (answer == QLatin1String("earlier"))
                choose(d, live.addSecs(-3600));
            else if (answer == QLatin1String("later"))
                choose(d, live.addSecs(3600));
            else
                d->findChild<QPushButton*>(QStringLiteral("cancel_btn"))->click();
        });
        bar->on_calendar_btn_clicked();
        QCOMPARE(opened, 1);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        QCOMPARE(initial, live);
        QCOMPARE(r.names, expected);
        QCOMPARE(controller->is_online(), online);
        QVERIFY(!bar->date_time_dialog());
        QVERIFY(bar->findChildren<SelectDateTimeDialog*>().isEmpty());
    }

    // Paused in the archive, a moment later than live chosen in the dialog plays
    // live: play goes out before the live request, so the grid unpauses and
    // reopens its players live, and the next click on the button pauses.
    void later_than_live_while_paused_plays_live()
    {
        make();
        bar->switch_to_archive();
        bar->set_date_time(live.addSecs(-600));
        button(*bar, "play_pause_btn")->click();
        QVERIFY(!controller->is_playing());
        recorder r(*bar);
        answer_dialog(this, [&](SelectDateTimeDialog* d) { choose(d, live.addSecs(60)); });
        button(*bar, "calendar_btn")->click();
        QVERIFY(r.names.contains("play"));
        QVERIFY(r.names.indexOf("play") < r.names.indexOf("date_time_selected(invalid,0)"));
        QVERIFY(controller->is_online());
        QVERIFY(controller->is_playing());
        QVERIFY(button(*bar, "play_pause_btn")->isChecked());
        r.names.clear();
        button(*bar, "play_pause_btn")->click();
        QCOMPARE(r.names, (QStringList{"archive", "pause"}));
    }

    // A bar destroyed while its dialog runs does nothing afterwards.
    void bar_destroyed_while_the_dialog_runs()
    {
        make();
        QStringList after;
        connect(bar.get(), &VTimeline::date_time_selected, this, [&] { after << "date_time_selected"; });
        answer_dialog(this, [&](SelectDateTimeDialog*) { bar.reset(); });
        bar->on_calendar_btn_clicked();
        QVERIFY(!bar);
        QVERIFY(after.isEmpty());
    }

    // The slider runs -14 … 0; less is one level coarser; a zoom of the flow itself
    // moves the slider once and comes back to the flow at the same level.
    void zoom()
    {
        make();
        auto* zoom = bar->findChild<VZoomSlider*>(QStringLiteral("zoom"));
        auto* slider = zoom->findChild<QSlider*>(QStringLiteral("slider"));
        QCOMPARE(slider->minimum(), -14);
        QCOMPARE(slider->maximum(), 0);
        QCOMPARE(slider->value(), -bar->flow()->zoom_index());
        const int start = bar->flow()->zoom_index();
        QVERIFY(start > 0 && start < 14);
        zoom->findChild<QPushButton*>(QStringLiteral("less_btn"))->click();
        QCOMPARE(bar->flow()->zoom_index(), start + 1);
        zoom->findChild<QPushButton*>(QStringLiteral("more_btn"))->click();
        zoom->findChild<QPushButton*>(QStringLiteral("more_btn"))->click();
        QCOMPARE(bar->flow()->zoom_index(), start - 1);

        // The wheel one notch away (coarser) on the flow itself.
        QSignalSpy moved(zoom, &VZoomSlider::valueChanged);
        QSignalSpy flow_zoom(bar->flow(), &VTimelineFlow::zoom_changed);
        const QPointF at(bar->flow()->viewport()->width() / 2.0, 10);
        QWheelEvent wheel(at, QPointF(bar->flow()->viewport()->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar->flow()->viewport(), &wheel);
        QCOMPARE(bar->flow()->zoom_index(), start);
        QCOMPARE(flow_zoom.size(), 1);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), start);
        QCOMPARE(slider->value(), -start);
    }

    // Extended debug switched on in the settings shows the scale's debug line.
    void debug_overlay_follows_the_settings()
    {
        testsupport::temp_dir folders;
        settings::manager::locations where;
        where.app_dir = folders.file("app");
        where.config_dir = folders.file("config");
        where.config_dirs = QStringList{where.config_dir};
        settings::manager manager(where);
        bar = std::make_unique<VTimeline>(nullptr, &manager);
        bar->resize(1500, 200);
        bar->setup_scale(live, 86400);
        bar->set_translation_time(live);
        bar->show();
        const auto debug_line = [this] {
            for (QGraphicsItem* item : bar->flow()->scene()->items()) {
                auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
                if (text && text->text().contains(QStringLiteral("→")))
                    return true;
            }
            return false;
        };
        QVERIFY(!debug_line());
        settings::debug_settings next = manager.debug_settings();
        next.extended_debug = true;
        manager.set_debug_settings(next);
        QTRY_VERIFY_WITH_TIMEOUT(debug_line(), testsupport::event_deadline_ms);
        next.extended_debug = false;
        manager.set_debug_settings(next);
        QTRY_VERIFY_WITH_TIMEOUT(!debug_line(), testsupport::event_deadline_ms);
        bar.reset();
    }
};

// Where the timelines put their dialog: the bottom-right corner at the cursor (the
// bar), kept inside the screen's available area (the player's timeline).
class dialog_placement_test : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("clamp");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1920, 1040);
        QTest::newRow("bar: corner at the cursor") << QPoint(900, 700) << screen << false << QPoint(600, 300);
        QTest::newRow("bar: not clamped near the top-left") << QPoint(10, 20) << screen << false << QPoint(-290, -380);
        QTest::newRow("player: inside stays") << QPoint(900, 700) << screen << true << QPoint(600, 300);
        QTest::newRow("player: top-left corner") << QPoint(10, 20) << screen << true << QPoint(0, 0);
        QTest::newRow("player: top-right corner") << QPoint(1915, 5) << screen << true << QPoint(1615, 0);
        QTest::newRow("player: bottom-left corner") << QPoint(5, 1035) << screen << true << QPoint(0, 635);
        QTest::newRow("player: bottom-right corner") << QPoint(1919, 1039) << screen << true << QPoint(1619, 639);
        QTest::newRow("player: second screen") << QPoint(1925, 10) << QRect(1920, 0, 1280, 984) << true
                                               << QPoint(1920, 0);
        QTest::newRow("player: area smaller than the dialog") << QPoint(150, 150) << QRect(0, 0, 200, 200) << true
                                                              << QPoint(0, 0);
        QTest::newRow("player: no screen under the cursor") << QPoint(10, 20) << QRect() << true << QPoint(-290, -380);
    }

    void placement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, available);
        QFETCH(bool, clamp);
        QFETCH(QPoint, expected);
        QCOMPARE(archive::dialog_position(cursor, QSize(300, 400), available, clamp), expected);
    }
};

VELUNAR_TEST(timeline_bar_test)
VELUNAR_TEST(dialog_placement_test)
#include "test_timeline_bar.moc"
