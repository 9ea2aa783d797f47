#include "displays/scheduler.h"

#include "core/utils/clock.h"
#include "displays/schedule_rules.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace displays {

namespace {

using settings::structures::profile;

qint64 default_profile_id(const QList<profile>& profiles)
{
    for (const profile& p : profiles) {
        if (p.is_default)
            return p.id;
    }
    return 0;
}

} // namespace

scheduler* scheduler::instance()
{
    static scheduler* object = new scheduler(activator::instance(), nullptr, nullptr);
    return object;
}

scheduler::scheduler(activator* profiles, settings::manager* settings, utils::clock* clock, QObject* parent)
    : QObject(parent)
    , writer(logs::category::displays, QStringLiteral("schedule"))
    , profiles(profiles)
    , settings_source(settings)
    , clock(utils::clock::or_system(clock))
    , tick_timer(this->clock, this, [this] { on_tick(); })
    , restore_timer(this->clock, this, [this] { on_restore_timeout(); })
{
    qRegisterMetaType<scheduler::status>("displays::scheduler::status");
    tick_timer.set_interval(tick_interval_ms);
    restore_timer.set_single_shot(true);
    connect(profiles, &activator::activated, this, &scheduler::on_activated);
    connect(profiles, &activator::manual_mode_changed, this, &scheduler::on_manual_mode_changed);
}

settings::manager* scheduler::stored_settings() const
{
    return settings_source ? settings_source : settings::manager::instance();
}

void scheduler::start()
{
    ++starts;
    if (tick_timer.is_active())
        return;
    tick_timer.start();
    on_tick();
}

void scheduler::stop()
{
    tick_timer.stop();
}

scheduler::status scheduler::current_status() const
{
    const bool matched = match_now() != 0;
    if (profiles->is_manual_mode())
        return matched ? manual_rule : manual;
    return matched ? automatic_rule : automatic_idle;
}

void scheduler::activate_manually(qint64 profile_id)
{
    const QList<profile> stored = stored_settings()->user_settings().displays.profiles;
    const bool found = std::any_of(stored.cbegin(), stored.cend(), [profile_id](const profile& p) { return p.id == profile_id; });
    if (!found) {
        warning(QStringLiteral("activate_manually"),
                QStringLiteral("Profile %1 is not saved, manual activation skipped").arg(profile_id));
        return;
    }
    if (has_schedule_or_default()) {
        profiles->set_manual_mode(true);
    } else {
        info(QStringLiteral("activate_manually"),
             QStringLiteral("Profile %1 activated without manual mode (no schedule rules, no default profile)").arg(profile_id));
    }
    profiles->activate(profile_id, activator::manual);
}

void scheduler::release_idle_manual_mode()
{
    if (!profiles->is_manual_mode() || has_schedule_or_default())
        return;
    info(QStringLiteral("release_idle_manual_mode"),
         QStringLiteral("Nothing to switch (no schedule rules, no default profile), releasing manual mode"));
    profiles->set_manual_mode(false);
}

qint64 scheduler::match_now() const
{
    const QDateTime now = clock->now();
    const int day = now.date().dayOfWeek();
    const QTime time = now.time();
    for (const profile& p : stored_settings()->user_settings().displays.profiles) {
        for (const settings::structures::schedule_rule& rule : p.schedule) {
            if (rule_matches(rule, day, time))
                return p.id;
        }
    }
    return 0;
}

bool scheduler::has_schedule_or_default() const
{
    for (const profile& p : stored_settings()->user_settings().displays.profiles) {
        if (p.is_default || !p.schedule.isEmpty())
            return true;
    }
    return false;
}

void scheduler::update_status()
{
    const status now = current_status();
    if (now == last_status)
        return;
    last_status = now;
    emit status_changed(now);
}

QString scheduler::now_text() const
{
    return QLocale::c().toString(clock->now(), QStringLiteral("ddd HH:mm"));
}

void scheduler::on_tick()
{
    const bool was_released = released;
    released = false;
    update_status();
    const qint64 active = profiles->active_profile();
    if (profiles->is_manual_mode()) {
        debug(QStringLiteral("on_tick"),
              QStringLiteral("Manual mode active. Schedule activation skipped (active profile %1)").arg(active));
        return;
    }
    const qint64 matched = match_now();
    const qint64 fallback = default_profile_id(stored_settings()->user_settings().displays.profiles);
    const qint64 target = matched != 0 ? matched : fallback;
    debug(QStringLiteral("on_tick"), QStringLiteral("Tick at %1: matched schedule profile %2, default %3 -> target %4 (active %5)")
                                         .arg(now_text())
                                         .arg(matched)
                                         .arg(fallback)
                                         .arg(target)
                                         .arg(active));
    if (!was_released && target == last_target) {
        debug(QStringLiteral("on_tick"), QStringLiteral("Target unchanged (%1). Nothing to do").arg(target));
        return;
    }
    const qint64 previous = last_target;
    last_target = target;
    if (target != 0) {
        if (!was_released && target == active) {
            debug(QStringLiteral("on_tick"), QStringLiteral("Target %1 already active. No re-activation").arg(target));
            return;
        }
        if (was_released)
            info(QStringLiteral("on_tick"), QStringLiteral("Manual mode released, re-applying profile %1").arg(target));
        if (matched != 0)
            info(QStringLiteral("on_tick"),
                 QStringLiteral("Schedule window entered at %1, activating profile %2 by schedule").arg(now_text()).arg(target));
        else
            info(QStringLiteral("on_tick"),
                 QStringLiteral("No active schedule at %1, falling back to default profile %2").arg(now_text()).arg(target));
        profiles->activate(target, matched != 0 ? activator::schedule : activator::auto_restore);
        return;
    }
    if ((previous == 0 && !was_released) || active == 0) {
        debug(QStringLiteral("on_tick"),
              QStringLiteral("No target profile (no active schedule, no default). Nothing to activate"));
        return;
    }
    if (was_released)
        info(QStringLiteral("on_tick"),
             QStringLiteral("Manual mode released at %1, no active schedule and no default profile. Deactivating profile %2")
                 .arg(now_text())
                 .arg(active));
    else
        info(QStringLiteral("on_tick"), QStringLiteral("Schedule window ended at %1, no default profile. Deactivating profile %2")
                                            .arg(now_text())
                                            .arg(active));
    profiles->reset();
    update_status();
}

void scheduler::on_restore_timeout()
{
    if (!profiles->is_manual_mode())
        return;
    info(QStringLiteral("on_restore_timeout"), QStringLiteral("Restore timeout elapsed, releasing manual pin"));
    profiles->set_manual_mode(false);
}

void scheduler::on_activated(qlonglong profile_id, activator::source origin)
{
    if (origin != activator::manual) {
        restore_timer.stop();
        return;
    }
    const QList<profile> stored = stored_settings()->user_settings().displays.profiles;
    const auto fallback = std::find_if(stored.cbegin(), stored.cend(), [](const profile& p) { return p.is_default; });
    if (fallback == stored.cend() || fallback->restore_timeout_sec <= 0 || fallback->id == profile_id) {
        restore_timer.stop();
        return;
    }
    // A stored delay may pass what the editor offers; bounded, it cannot overflow.
    const qint64 seconds = std::min<qint64>(fallback->restore_timeout_sec, max_restore_delay_sec);
    restore_timer.start(int(seconds * 1000));
}

void scheduler::on_manual_mode_changed(bool enabled)
{
    if (enabled)
        return;
    restore_timer.stop();
    if (!has_schedule_or_default())
        return;
    last_target = 0;
    released = true;
    if (tick_timer.is_active())
        on_tick();
}

QColor status_color(scheduler::status value)
{
    switch (value) {
    case scheduler::automatic_rule:
        return QColor(QStringLiteral("#00bb77"));
    case scheduler::manual:
        return QColor(QStringLiteral("#e0873a"));
    case scheduler::manual_rule:
        return QColor(QStringLiteral("#e0533d"));
    default:
        return QColor(QStringLiteral("#ffffff"));
    }
}

} // namespace displays
