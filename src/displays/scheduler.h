// Switches the display profiles by their weekly schedules: once a minute it picks the
// profile whose rule covers the current minute, else the default profile, and tells
// the activator. A profile chosen by hand pauses the schedules (manual mode) until
// the user or the default profile's restore delay ends it.
#pragma once

#include "core/mixins/logging/writer.h"
#include "displays/activator.h"
#include "displays/clock_timer.h"

#include <QtCore/QObject>
#include <QtGui/QColor>

namespace utils {
class clock;
}

namespace settings {
class manager;
}

namespace displays {

class scheduler : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // 0 automatic, no rule covers the current minute; 1 automatic and a rule covers
    // it; 2 manual mode; 3 manual mode while a rule covers the current minute.
    enum status : int { automatic_idle = 0, automatic_rule = 1, manual = 2, manual_rule = 3 };
    Q_ENUM(status)

    // One evaluation a minute.
    static constexpr int tick_interval_ms = 60000;
    // The longest restore delay, the most the profile editor offers.
    static constexpr qint64 max_restore_delay_sec = 86399;

    // The process-wide scheduler over the process-wide activator, settings manager
    // and system clock; the activator exists before it.
    static scheduler* instance();

    // A scheduler of its own (tests): null settings or clock take the process-wide ones.
    // The activator outlives it.
    scheduler(activator* profiles, settings::manager* settings, utils::clock* clock, QObject* parent = nullptr);

    // Starts the minute timer and evaluates at once; nothing when it runs.
    void start();
    bool is_running() const { return tick_timer.is_active(); }
    // How many times start was called.
    int start_count() const { return starts; }
    // Stops the minute timer.
    void stop();

    // The status now: manual mode gives 3 or 2, automatic 1 or 0, by match_now.
    status current_status() const;
    // The user chose the profile by hand: manual mode when something could take
    // over later, then the profile activated with source manual.
    void activate_manually(qint64 profile_id);
    // Leaves manual mode when there is neither a rule nor a default profile.
    void release_idle_manual_mode();
    // The first stored profile with a rule covering the current local minute; 0 none.
    qint64 match_now() const;
    // Some stored profile is the default one or has a rule.
    bool has_schedule_or_default() const;
    // Recomputes the status; a change is stored and signalled.
    void update_status();

    // The restore timer (tests read them).
    bool restore_pending() const { return restore_timer.is_active(); }
    int restore_delay_ms() const { return restore_timer.interval(); }

signals:
    void status_changed(displays::scheduler::status status);

private slots:
    void on_tick();
    void on_restore_timeout();
    void on_activated(qlonglong profile_id, displays::activator::source origin);
    void on_manual_mode_changed(bool enabled);

private:
    QString now_text() const;
    // The settings handed in, else the process-wide ones (taken when first needed).
    settings::manager* stored_settings() const;

    activator* profiles;
    settings::manager* settings_source;
    utils::clock* clock;
    clock_timer tick_timer;
    clock_timer restore_timer;
    qint64 last_target = 0;
    status last_status = automatic_idle;
    bool released = false;
    int starts = 0;
};

// The indicator colour of a status: 1 "#00bb77", 2 "#e0873a", 3 "#e0533d", else white.
QColor status_color(scheduler::status value);

} // namespace displays
