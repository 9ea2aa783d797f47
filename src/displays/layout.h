// Turns the active display profile into windows: closes the previous profile's
// windows and opens one floating window per assignment on its monitor, moves the
// main window where the profile puts it, and tells a window the user closed from the
// ones it closed itself. It also captures open windows as assignments, takes them
// over into a profile, re-applies an edited profile keeping the windows that still
// fit, brings windows back to their places, returns windows of a removed monitor to
// the primary one and saves the geometry of moved profile windows. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "displays/activator.h"
#include "displays/clock_timer.h"
#include "settings/structures/assignment.h"
#include "settings/structures/profile.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QScreen;
class QWidget;

namespace mixins {
class floating_window;
}

namespace settings {
class manager;
}

namespace utils {
class clock;
}

namespace displays {

class manager;
class scheduler;

// What a layout works with; a null member takes the process-wide object.
struct layout_services {
    activator* profiles = nullptr;
    scheduler* schedules = nullptr;
    settings::manager* settings = nullptr;
    manager* monitors = nullptr;
    utils::clock* clock = nullptr;
};

class layout : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Opens and shows the window of an assignment; null when nothing shows it.
    using window_factory = std::function<mixins::floating_window*(const settings::structures::assignment&)>;
    // The owner's floating windows open now, in the order they were opened.
    using window_list = std::function<QList<mixins::floating_window*>()>;

    // What the layout works with; a null member takes the process-wide object.
    using services = layout_services;

    // Moved windows are saved this long after the last move or resize.
    static constexpr int save_delay_ms = 1000;

    layout(QWidget* main_window, window_factory factory, window_list list, QObject* parent = nullptr,
           const services& with = services());
    ~layout() override;

    // Applying (the profile read afresh; a missing one is only logged).
    void apply_profile(qint64 profile_id);
    // Closes every profile window, then opens one per assignment on a connected
    // monitor; "main_window" assignments move the main window only with the flag.
    void apply_assignments(const QList<settings::structures::assignment>& assignments, bool move_main_window);
    // Opens the assignment's window through the factory; it becomes a profile window.
    mixins::floating_window* open_window(const settings::structures::assignment& assignment);
    // Puts a window on the assignment's monitor with its placement and geometry.
    void place_window(mixins::floating_window* window, const settings::structures::assignment& assignment);
    bool owns_window(const mixins::floating_window* window) const;
    // The layout lets go of the window; it stays open and its closing is the owner's.
    void release_window(mixins::floating_window* window);
    // Lets go of every profile window (before the owner closes them all).
    void release_windows();
    // Every floating window the owner opens: its destruction is watched.
    void track_floating_window(mixins::floating_window* window);

    // Capture: the open windows as assignments, one per monitor (the largest), the
    // main window's monitor left out and the main window entry last; `windows`
    // receives the window of each assignment but the main window's.
    QList<settings::structures::assignment> capture(QList<mixins::floating_window*>* windows = nullptr) const;
    // Captures for a profile and keeps the result for take_windows and validation.
    QList<settings::structures::assignment> capture_current(qint64 profile_id);
    // The captured windows become the profile's without reopening, then the profile
    // is activated by hand (that activation applies nothing).
    void take_windows(qint64 profile_id, const QList<mixins::floating_window*>& windows,
                      const QList<settings::structures::assignment>& assignments);
    // Keeps the candidate windows that fit an assignment, closes the other profile
    // windows and opens what is missing.
    void reconcile(const settings::structures::profile& profile, const QList<mixins::floating_window*>& windows,
                   const QList<settings::structures::assignment>& assignments);
    // Re-applies the active profile when its assignments changed; a deleted one
    // gives way to the default profile or to none.
    void validate_active_profile();
    // Puts the profile's windows back on their monitors, opening the missing ones.
    void restore_profile(qint64 profile_id);
    // Windows on no screen any more go to the primary monitor.
    void relocate_offscreen_windows();
    // A monitor that came back gets the active profile's windows again: those of its
    // assignments are put back on it, the missing ones opened.
    void restore_monitor(const QString& screen_name);

    QList<mixins::floating_window*> owned_windows() const { return profile_windows; }
    QList<mixins::floating_window*> tracked_windows() const { return tracked; }
    // The owner's floating windows, through the list it handed in.
    QList<mixins::floating_window*> floating_windows() const;
    QWidget* main_window() const { return owner; }
    qint64 skip_apply() const { return skip_apply_id; }
    QList<settings::structures::assignment> applied() const { return applied_assignments; }

protected:
    // Moves and resizes of profile windows start the save timer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_activated(qlonglong profile_id, activator::source origin);
    void on_deactivated();
    void on_screen_removed();
    void on_screen_added(QScreen* screen);
    void window_closed(mixins::floating_window* window);
    void save_geometry();

    // The monitor topology handed in, else the process-wide one.
    manager* monitors() const;
    // The stored profile with that id; false when there is none.
    bool find_profile(qint64 profile_id, settings::structures::profile& found) const;
    // Places the main window's top-level window for a "main_window" assignment.
    void place_main_window(const settings::structures::assignment& assignment);
    // Makes the window a profile window for the assignment and watches its moves.
    void adopt_window(mixins::floating_window* window, const settings::structures::assignment& assignment);
    void clear_capture();
    // Puts the profile's windows back for the assignments whose monitor `only` is
    // (every connected one when null), opening the missing ones.
    void restore_assignments(const settings::structures::profile& profile, const QScreen* only);

    services with;
    QPointer<QWidget> owner;
    window_factory factory;
    window_list list;
    QList<mixins::floating_window*> profile_windows;
    QMap<mixins::floating_window*, settings::structures::assignment> watch;
    qint64 skip_apply_id = 0;
    QList<settings::structures::assignment> applied_assignments;
    qint64 captured_id = 0;
    QList<mixins::floating_window*> captured_windows;
    QList<settings::structures::assignment> captured_assignments;
    clock_timer save_timer;
    QList<mixins::floating_window*> pending;
    QList<mixins::floating_window*> tracked;
};

// Both name the same monitor: `by` and `value` equal.
bool same_monitor(const settings::structures::monitor_target& a, const settings::structures::monitor_target& b);

} // namespace displays
