#include "core/utils/manual_clock.h"
#include "displays/activator.h"
#include "displays/scheduler.h"
#include "profile_settings.h"
#include "settings/structures/schedule_rule.h"

#include <QtTest/QtTest>

using displays::activator;
using displays::scheduler;
using settings::structures::profile;
using settings::structures::schedule_rule;

namespace {

// Monday, 2024-01-01 12:00 local time.
const QDateTime monday_noon(QDate(2024, 1, 1), QTime(12, 0));

struct scheduler_fixture {
    profile_settings settings;
    utils::manual_clock clock{monday_noon};
    activator profiles;
    std::unique_ptr<scheduler> schedules;
    QSignalSpy activations{&profiles, &activator::activated};

    bool start()
    {
        if (!settings.start())
            return false;
        schedules = std::make_unique<scheduler>(&profiles, settings.manager.get(), &clock);
        return true;
    }
};

profile ruled(qint64 id, const QString& name, const QString& start, const QString& end)
{
    profile p = make_profile(id, name);
    p.schedule << make_rule(schedule_rule::daily, start, end);
    return p;
}

} // namespace

class test_profile_scheduler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    // Manual mode lets only manual activations through; repeats are announced,
    // resets and mode switches only when they change something.
    void activator_rules()
    {
        activator profiles;
        QSignalSpy activated(&profiles, &activator::activated);
        QSignalSpy deactivated(&profiles, &activator::deactivated);
        QSignalSpy manual(&profiles, &activator::manual_mode_changed);

        profiles.activate(4, activator::schedule);
        profiles.activate(4, activator::schedule);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(profiles.active_profile(), 4);

        profiles.set_manual_mode(true);
        profiles.set_manual_mode(true);
        QCOMPARE(manual.size(), 1);

        const qint64 mark = testsupport::journal_mark();
        profiles.activate(5, activator::schedule);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(profiles.active_profile(), 4);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Profile 5 activation ignored (source: schedule, manual mode active)")));
        profiles.activate(5, activator::manual);
        QCOMPARE(activated.size(), 3);
        QCOMPARE(activated.last().at(1).value<activator::source>(), activator::manual);

        profiles.reset();
        profiles.reset();
        QCOMPARE(deactivated.size(), 1);
        QCOMPARE(profiles.active_profile(), 0);
        QVERIFY(profiles.is_manual_mode());
        QCOMPARE(activator::source_text(activator::auto_restore), QStringLiteral("auto restore"));
        QCOMPARE(activator::source_text(static_cast<activator::source>(7)), QString());
    }

    void no_profiles_nothing_to_do()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        const qint64 mark = testsupport::journal_mark();
        f.schedules->start();
        QCOMPARE(display_lines_since(mark).count(QStringLiteral("Target unchanged (0). Nothing to do")), 1);
        f.clock.advance(scheduler::tick_interval_ms);
        QCOMPARE(display_lines_since(mark).count(QStringLiteral("Target unchanged (0). Nothing to do")), 2);
        QCOMPARE(f.activations.size(), 0);
    }

    void first_matching_profile_wins()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(1, QStringLiteral("Ничей")),
                                         ruled(2, QStringLiteral("День"), QStringLiteral("09:00"), QStringLiteral("18:00")),
                                         ruled(3, QStringLiteral("Весь день"), QStringLiteral("00:00"), QStringLiteral("00:00"))}));
        const qint64 mark = testsupport::journal_mark();
        f.schedules->start();
        QCOMPARE(f.activations.size(), 1);
        QCOMPARE(f.activations.first().at(0).toLongLong(), 2);
        QCOMPARE(f.activations.first().at(1).value<activator::source>(), activator::schedule);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Schedule window entered at Mon 12:00, activating profile 2 by schedule")));
        QCOMPARE(f.schedules->current_status(), scheduler::automatic_rule);
        QCOMPARE(displays::status_color(f.schedules->current_status()), QColor(QStringLiteral("#00bb77")));
        // The next minute has the same target: nothing happens.
        f.clock.advance(scheduler::tick_interval_ms);
        QCOMPARE(f.activations.size(), 1);
    }

    void falls_back_to_default()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({ruled(2, QStringLiteral("Ночь"), QStringLiteral("22:00"), QStringLiteral("06:00")),
                                         make_profile(7, QStringLiteral("Основной"), true)}));
        const qint64 mark = testsupport::journal_mark();
        f.schedules->start();
        QCOMPARE(f.activations.size(), 1);
        QCOMPARE(f.activations.first().at(0).toLongLong(), 7);
        QCOMPARE(f.activations.first().at(1).value<activator::source>(), activator::auto_restore);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("No active schedule at Mon 12:00, falling back to default profile 7")));
        QCOMPARE(f.schedules->current_status(), scheduler::automatic_idle);
    }

    // A hand choice pins the profile; the default profile's delay ends manual mode
    // and the scheduled profile is applied again, even while it is the active one.
    void restore_delay_ends_manual_mode()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({ruled(2, QStringLiteral("День"), QStringLiteral("09:00"), QStringLiteral("18:00")),
                                         make_profile(7, QStringLiteral("Основной"), true, 300)}));
        f.schedules->start();
        QCOMPARE(f.activations.size(), 1);
        QSignalSpy statuses(f.schedules.get(), &scheduler::status_changed);

        f.schedules->activate_manually(2);
        QVERIFY(f.profiles.is_manual_mode());
        QCOMPARE(f.activations.size(), 2);
        QVERIFY(f.schedules->restore_pending());
        QCOMPARE(f.schedules->restore_delay_ms(), 300000);
        QCOMPARE(f.schedules->current_status(), scheduler::manual_rule);

        qint64 mark = testsupport::journal_mark();
        f.clock.advance(scheduler::tick_interval_ms);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Manual mode active. Schedule activation skipped (active profile 2)")));
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.last().at(0).value<scheduler::status>(), scheduler::manual_rule);
        QCOMPARE(f.activations.size(), 2);

        mark = testsupport::journal_mark();
        f.clock.advance(300000 - scheduler::tick_interval_ms);
        QVERIFY(!f.profiles.is_manual_mode());
        const QStringList lines = display_lines_since(mark);
        QVERIFY(lines.contains(QStringLiteral("Restore timeout elapsed, releasing manual pin")));
        QVERIFY(lines.contains(QStringLiteral("Manual mode released, re-applying profile 2")));
        QCOMPARE(f.activations.size(), 3);
        QCOMPARE(f.activations.last().at(0).toLongLong(), 2);
        QCOMPARE(f.activations.last().at(1).value<activator::source>(), activator::schedule);
    }

    void restore_timer_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("interval");

        QTest::newRow("the default itself") << 300 << qint64(7) << false << 0;
        QTest::newRow("no delay") << 0 << qint64(2) << false << 0;
        QTest::newRow("a delay past a day is bounded") << 3000000 << qint64(2) << true << 86399000;
    }

    void restore_timer()
    {
        QFETCH(int, delay);
        QFETCH(qint64, chosen);
        QFETCH(bool, pending);
        QFETCH(int, interval);
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(2, QStringLiteral("Ручной")),
                                         make_profile(7, QStringLiteral("Основной"), true, delay)}));
        f.schedules->activate_manually(chosen);
        QVERIFY(f.profiles.is_manual_mode());
        QCOMPARE(f.schedules->restore_pending(), pending);
        if (pending)
            QCOMPARE(f.schedules->restore_delay_ms(), interval);
        // Outside every rule, pinned by hand.
        QCOMPARE(displays::status_color(f.schedules->current_status()), QColor(QStringLiteral("#e0873a")));
    }

    void manual_choices_without_anything_to_return_to()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({make_profile(2, QStringLiteral("Один"))}));
        qint64 mark = testsupport::journal_mark();
        f.schedules->activate_manually(9);
        QVERIFY(display_lines_since(mark).contains(QStringLiteral("Profile 9 is not saved, manual activation skipped")));
        QCOMPARE(f.activations.size(), 0);

        f.schedules->activate_manually(2);
        QVERIFY(!f.profiles.is_manual_mode());
        QCOMPARE(f.activations.size(), 1);

        f.profiles.set_manual_mode(true);
        mark = testsupport::journal_mark();
        f.schedules->release_idle_manual_mode();
        QVERIFY(!f.profiles.is_manual_mode());
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Nothing to switch (no schedule rules, no default profile), releasing manual mode")));
    }

    // The rule ends and no default is left: the profile is switched off.
    void schedule_window_ends()
    {
        scheduler_fixture f;
        QVERIFY(f.start());
        QVERIFY(f.settings.set_profiles({ruled(2, QStringLiteral("Обед"), QStringLiteral("12:00"), QStringLiteral("12:01"))}));
        QSignalSpy deactivated(&f.profiles, &activator::deactivated);
        f.schedules->start();
        QCOMPARE(f.profiles.active_profile(), 2);
        const qint64 mark = testsupport::journal_mark();
        f.clock.advance(scheduler::tick_interval_ms);
        QCOMPARE(deactivated.size(), 1);
        QVERIFY(display_lines_since(mark).contains(
            QStringLiteral("Schedule window ended at Mon 12:01, no default profile. Deactivating profile 2")));
    }
};

QTEST_MAIN(test_profile_scheduler)
#include "test_profile_scheduler.moc"
