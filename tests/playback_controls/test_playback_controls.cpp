#include "playback_controls/VPlaybackControls.h"
#include "playback_controls/VSpeedSlider.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <functional>

namespace {

// Runs `answer` on the first visible menu of `owner` from inside its modal run, and
// closes whatever popup is still open after it, so that nothing waits for a user.
void answer_menu(QWidget* owner, std::function<void(QMenu*)> answer)
{
    auto* poll = new QTimer(owner);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, owner, [=] {
        QMenu* menu = nullptr;
        for (QMenu* m : owner->findChildren<QMenu*>()) {
            if (m->isVisible())
                menu = m;
        }
        if (!menu && ++*tries < 500)
            return;
        poll->deleteLater();
        if (menu)
            answer(menu);
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    poll->start(5);
}

QStringList visible_buttons(const VPlaybackControls& controls)
{
    QStringList names;
    for (QPushButton* b : controls.findChildren<QPushButton*>()) {
        if (b->isVisibleTo(&controls))
            names << b->objectName();
    }
    return names;
}

QPushButton* button(const QWidget& owner, const char* name)
{
    return owner.findChild<QPushButton*>(QLatin1String(name));
}

QStringList labels(const VSpeedSlider& slider)
{
    QStringList result;
    for (const auto& entry : slider.speed_list())
        result << entry.first;
    return result;
}

} // namespace

// The playback buttons of a camera cell.
class playback_controls_test : public QObject
{
    Q_OBJECT

private slots:
    void new_controls_are_compact_at_normal_speed()
    {
        VPlaybackControls controls;
        controls.show();
        QCOMPARE(visible_buttons(controls),
                 (QStringList{"prev_event_btn", "rev_play_btn", "speed_btn", "play_pause_btn", "next_event_btn",
                              "online_btn"}));
        QCOMPARE(button(controls, "speed_btn")->text(), QStringLiteral("×1"));
        QVERIFY(button(controls, "play_pause_btn")->isChecked());
        QCOMPARE(controls.speed(), 1.0);

        controls.set_compact(false);
        QCOMPARE(visible_buttons(controls).size(), 8);
        QVERIFY(button(controls, "prev_sec_btn")->isVisible());
        QVERIFY(button(controls, "next_sec_btn")->isVisible());
        controls.set_compact(true);
        QVERIFY(!button(controls, "prev_sec_btn")->isVisible());
    }

    // The menu's check marks follow the speed; a speed outside the table keeps the
    // label and checks nothing.
    void speed_label_and_menu()
    {
        VPlaybackControls controls;
        controls.show();
        controls.set_speed(0.25);
        QCOMPARE(button(controls, "speed_btn")->text(), QStringLiteral("×1/4"));
        QStringList checked;
        answer_menu(&controls, [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->isChecked())
                    checked << a->text();
            }
        });
        button(controls, "speed_btn")->click();
        QCOMPARE(checked, QStringList{"×1/4"});

        controls.set_speed(3.0);
        QCOMPARE(controls.speed(), 3.0);
        QCOMPARE(button(controls, "speed_btn")->text(), QStringLiteral("×1/4"));
        checked.clear();
        int entries = 0;
        answer_menu(&controls, [&](QMenu* menu) {
            entries = menu->actions().size();
            for (QAction* a : menu->actions()) {
                if (a->isChecked())
                    checked << a->text();
            }
        });
        button(controls, "speed_btn")->click();
        QCOMPARE(entries, 9);
        QVERIFY(checked.isEmpty());
        // The menu is gone after its run.
        QVERIFY(controls.findChildren<QMenu*>().isEmpty());
    }

    void choosing_a_speed_emits_it_once()
    {
        VPlaybackControls controls;
        controls.show();
        QSignalSpy spy(&controls, &VPlaybackControls::speed_changed);
        answer_menu(&controls, [](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->text() == QStringLiteral("×8"))
                    a->trigger();
            }
        });
        button(controls, "speed_btn")->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 8.0);
        QCOMPARE(button(controls, "speed_btn")->text(), QStringLiteral("×8"));
        QCOMPARE(controls.speed(), 8.0);
    }

    void play_buttons_tooltips_follow_their_state()
    {
        VPlaybackControls controls;
        QPushButton* play = button(controls, "play_pause_btn");
        QPushButton* reverse = button(controls, "rev_play_btn");
        controls.set_playing(false);
        QCOMPARE(play->toolTip(), QStringLiteral("Воспроизведение"));
        controls.set_playing(true);
        QCOMPARE(play->toolTip(), QStringLiteral("Пауза"));
        controls.set_reverse_playing(true);
        QCOMPARE(reverse->toolTip(), QStringLiteral("Пауза"));
        controls.set_reverse_playing(false);
        QCOMPARE(reverse->toolTip(), QStringLiteral("Проигрывание назад"));
        QCOMPARE(play->accessibleName(), QStringLiteral("Пауза"));
    }

    void enabling_and_signals()
    {
        VPlaybackControls controls;
        controls.set_online_enabled(false);
        controls.set_speed_enabled(false);
        QVERIFY(!button(controls, "online_btn")->isEnabled());
        QVERIFY(!button(controls, "speed_btn")->isEnabled());
        controls.set_online_enabled(true);
        QVERIFY(button(controls, "online_btn")->isEnabled());

        QStringList seen;
        connect(&controls, &VPlaybackControls::prev_event_clicked, this, [&] { seen << "prev_event"; });
        connect(&controls, &VPlaybackControls::next_event_clicked, this, [&] { seen << "next_event"; });
        connect(&controls, &VPlaybackControls::prev_sec_clicked, this, [&] { seen << "prev_sec"; });
        connect(&controls, &VPlaybackControls::next_sec_clicked, this, [&] { seen << "next_sec"; });
        connect(&controls, &VPlaybackControls::play_pause_clicked, this, [&] { seen << "play_pause"; });
        connect(&controls, &VPlaybackControls::rev_play_clicked, this, [&] { seen << "rev_play"; });
        connect(&controls, &VPlaybackControls::online_clicked, this, [&] { seen << "online"; });
        for (const char* name : {"prev_event_btn", "next_event_btn", "prev_sec_btn", "next_sec_btn", "play_pause_btn",
                                 "rev_play_btn", "online_btn"})
            button(controls, name)->click();
        QCOMPARE(seen, (QStringList{"prev_event", "next_event", "prev_sec", "next_sec", "play_pause", "rev_play",
                                    "online"}));
    }
};

// The grid bar's speed slider.
class speed_slider_test : public QObject
{
    Q_OBJECT

private slots:
    void set_range_data()
    {
        QTest::addColumn<quint64>("max");
        QTest::addColumn<QStringList>("expected");
        const QStringList sixteen{"×1/16", "×1/8", "×1/4", "×1/2", "×1", "×2", "×4", "×8", "×16"};
        QTest::newRow("0 keeps the list") << quint64(0) << sixteen;
        QTest::newRow("1") << quint64(1) << QStringList{"×1"};
        QTest::newRow("10") << quint64(10) << QStringList{"×1/8", "×1/4", "×1/2", "×1", "×2", "×4", "×8"};
        QTest::newRow("16") << quint64(16) << sixteen;
        QTest::newRow("32") << quint64(32)
                            << QStringList{"×1/32", "×1/16", "×1/8", "×1/4", "×1/2", "×1",
                                           "×2",    "×4",    "×8",   "×16",  "×32"};
    }

    void set_range()
    {
        QFETCH(quint64, max);
        QFETCH(QStringList, expected);
        VSpeedSlider slider;
        auto* inner = slider.findChild<QSlider*>(QStringLiteral("slider"));
        // Away from ×1 first, so that the new range's selection shows.
        slider.findChild<QPushButton*>(QStringLiteral("more_btn"))->click();
        QCOMPARE(slider.speed(), 2.0);
        slider.set_range(max);
        QCOMPARE(labels(slider), expected);
        QCOMPARE(inner->maximum(), expected.size() - 1);
        if (max == 0) {
            QCOMPARE(slider.speed(), 2.0); // untouched
            return;
        }
        QCOMPARE(slider.speed(), 1.0);
        QVERIFY(slider.is_normal_speed());
        QCOMPARE(slider.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("×1"));
        QCOMPARE(slider.speed_list().first().second * slider.speed_list().last().second, 1.0);
    }

    void buttons_stop_at_the_ends()
    {
        VSpeedSlider slider;
        slider.set_range(4);
        auto* less = slider.findChild<QPushButton*>(QStringLiteral("less_btn"));
        auto* more = slider.findChild<QPushButton*>(QStringLiteral("more_btn"));
        auto* label = slider.findChild<QLabel*>(QStringLiteral("label"));
        QSignalSpy spy(&slider, &VSpeedSlider::speedChanged);
        less->click();
        less->click();
        QCOMPARE(label->text(), QStringLiteral("×1/4"));
        less->click(); // at the first entry
        QCOMPARE(spy.size(), 2);
        QCOMPARE(slider.speed(), 0.25);
        for (int i = 0; i < 4; ++i)
            more->click();
        QCOMPARE(label->text(), QStringLiteral("×4"));
        more->click(); // at the last entry
        QCOMPARE(spy.size(), 6);
        QCOMPARE(spy.last().at(0).toDouble(), 4.0);
        QVERIFY(!slider.is_normal_speed());
        slider.reset_speed();
        QVERIFY(slider.is_normal_speed());
        QCOMPARE(label->text(), QStringLiteral("×1"));
        QCOMPARE(spy.last().at(0).toDouble(), 1.0);
    }

    // The label keeps the width of the widest entry, in the font the style gives it.
    void label_width_follows_the_style()
    {
        VSpeedSlider slider;
        auto* label = slider.findChild<QLabel*>(QStringLiteral("label"));
        const int before = label->minimumWidth();
        QVERIFY(before >= QFontMetrics(label->font()).boundingRect(QStringLiteral("×1/16")).width());
        slider.setStyleSheet(QStringLiteral("QLabel { font-size: 40px; }"));
        QVERIFY(label->minimumWidth() > before);
        QCOMPARE(label->minimumWidth(), QFontMetrics(label->font()).boundingRect(QStringLiteral("×1/16")).width());
    }
};

VELUNAR_TEST(playback_controls_test)
VELUNAR_TEST(speed_slider_test)
#include "test_playback_controls.moc"
