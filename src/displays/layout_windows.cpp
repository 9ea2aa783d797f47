// The layout's work on windows that are open already: capture, take-over,
// reconciling, restoring, relocation and geometry saving.
#include "displays/layout.h"

#include "displays/manager.h"
#include "displays/scheduler.h"
#include "displays/window.h"
#include "displays/window_content.h"
#include "settings/manager.h"
#include "settings/structures/constants.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "widgets/floating_window.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace displays {

namespace {

using settings::structures::assignment;
using settings::structures::profile;

struct capture_entry {
    assignment taken;
    mixins::floating_window* window = nullptr;
    qint64 area = 0;
};

// The first primary monitor of the topology; a default record when none.
settings::structures::monitor primary_of(const QList<settings::structures::monitor>& list)
{
    for (const settings::structures::monitor& m : list) {
        if (m.is_primary)
            return m;
    }
    return settings::structures::monitor();
}

QWidget* top_level(mixins::floating_window* window)
{
    auto* widget = dynamic_cast<QWidget*>(window);
    return widget ? widget->window() : nullptr;
}

} // namespace

QList<assignment> layout::capture(QList<mixins::floating_window*>* windows) const
{
    assignment main_entry;
    main_entry.content.type = settings::structures::content_kind::main_window;
    main_entry.placement = placement_text(placement::floating_window);
    if (owner) {
        const QWidget* top = owner->window();
        main_entry.target_monitor = monitor_target_at(monitors(), top->frameGeometry().center());
        if (top->isFullScreen() || top->isMaximized())
            main_entry.placement = placement_text(placement::maximized);
    }
    QMap<QString, capture_entry> entries;
    QStringList order;
    for (mixins::floating_window* window : floating_windows()) {
        if (!dynamic_cast<QWidget*>(window))
            continue;
        const settings::structures::floating_window record = window->save();
        assignment a;
        a.content = window_content(record);
        if (a.content.type.isEmpty())
            continue;
        const QRect visible = record.geometry.visible_rect();
        a.target_monitor = monitor_target_at(monitors(), visible.center());
        if (owner && same_monitor(a.target_monitor, main_entry.target_monitor))
            continue;
        if (record.geometry.fullscreen) {
            a.placement = placement_text(placement::fullscreen);
        } else if (record.geometry.maximized) {
            a.placement = placement_text(placement::maximized);
        } else {
            a.placement = placement_text(placement::floating_window);
            if (QScreen* screen = monitors()->screen_by_target(a.target_monitor))
                a.geometry = record.geometry.rect.translated(-screen->availableGeometry().topLeft());
        }
        const QRect on_monitor = visible.intersected(monitors()->monitor_by_target(a.target_monitor).geometry);
        const qint64 area = qint64(on_monitor.width()) * on_monitor.height();
        const QString key = a.target_monitor.value;
        auto found = entries.find(key);
        if (found != entries.end() && found->area >= area)
            continue;
        if (found == entries.end())
            order << key;
        entries.insert(key, capture_entry{a, window, area});
    }
    QList<assignment> result;
    for (const QString& key : order) {
        result << entries.value(key).taken;
        if (windows)
            windows->append(entries.value(key).window);
    }
    result << main_entry;
    return result;
}

QList<assignment> layout::capture_current(qint64 profile_id)
{
    captured_windows.clear();
    const QList<assignment> result = capture(&captured_windows);
    captured_id = profile_id;
    captured_assignments = result;
    return result;
}

void layout::clear_capture()
{
    captured_id = 0;
    captured_windows.clear();
    captured_assignments.clear();
}

void layout::take_windows(qint64 profile_id, const QList<mixins::floating_window*>& windows,
                          const QList<assignment>& assignments)
{
    profile found;
    if (!find_profile(profile_id, found)) {
        warning(QStringLiteral("take_windows"), QStringLiteral("Profile %1 not found").arg(profile_id));
        return;
    }
    reconcile(found, windows, assignments);
    clear_capture();
    skip_apply_id = profile_id;
    (with.schedules ? with.schedules : scheduler::instance())->activate_manually(profile_id);
}

void layout::reconcile(const profile& target, const QList<mixins::floating_window*>& windows,
                       const QList<assignment>& assignments)
{
    const QList<mixins::floating_window*> open = floating_windows();
    const QList<mixins::floating_window*> previous = profile_windows;
    profile_windows.clear();
    watch.clear();
    QList<assignment> missing;
    for (const assignment& a : target.assignments) {
        bool taken = false;
        for (int i = 0; i < assignments.size() && i < windows.size(); ++i) {
            const assignment& candidate = assignments.at(i);
            mixins::floating_window* window = windows.at(i);
            if (!same_monitor(candidate.target_monitor, a.target_monitor) || candidate.content != a.content
                || !open.contains(window))
                continue;
            if (profile_windows.contains(window))
                continue;
            if (candidate.placement != a.placement || candidate.geometry != a.geometry)
                place_window(window, a);
            adopt_window(window, a);
            taken = true;
            break;
        }
        if (taken)
            continue;
        if (a.content.type == settings::structures::content_kind::main_window) {
            if (!assignments.contains(a) && !applied_assignments.contains(a))
                missing << a;
        } else {
            missing << a;
        }
    }
    const int kept = profile_windows.size();
    for (mixins::floating_window* window : previous) {
        if (!profile_windows.contains(window))
            window->close_window();
    }
    for (const assignment& a : missing) {
        if (!monitors()->screen_by_target(a.target_monitor))
            continue;
        if (a.content.type == settings::structures::content_kind::main_window) {
            place_main_window(a);
        } else if (mixins::floating_window* window = open_window(a)) {
            place_window(window, a);
        }
    }
    info(QStringLiteral("reconcile"), QStringLiteral("Profile \"%1\" kept or took %2 open windows, opened %3 more")
                                          .arg(target.name)
                                          .arg(kept)
                                          .arg(missing.size()));
    applied_assignments = target.assignments;
}

void layout::validate_active_profile()
{
    const qint64 active = with.profiles->active_profile();
    if (active == 0) {
        clear_capture();
        return;
    }
    profile found;
    if (!find_profile(active, found)) {
        clear_capture();
        for (const profile& p : with.settings->user_settings().displays.profiles) {
            if (p.is_default) {
                with.profiles->activate(p.id, activator::manual);
                return;
            }
        }
        with.profiles->reset();
        return;
    }
    if (found.assignments == applied_assignments) {
        clear_capture();
        return;
    }
    info(QStringLiteral("validate_active_profile"), QStringLiteral("Active profile \"%1\" changed, re-applying").arg(found.name));
    QList<mixins::floating_window*> windows = profile_windows;
    QList<assignment> assignments;
    for (mixins::floating_window* window : windows)
        assignments << watch.value(window, assignment());
    if (captured_id == active) {
        windows << captured_windows;
        assignments << captured_assignments;
    }
    reconcile(found, windows, assignments);
    clear_capture();
}

void layout::restore_profile(qint64 profile_id)
{
    profile found;
    if (!find_profile(profile_id, found))
        return;
    info(QStringLiteral("restore_profile"), QStringLiteral("Restoring windows of profile \"%1\"").arg(found.name));
    restore_assignments(found, nullptr);
}

void layout::restore_monitor(const QString& screen_name)
{
    const qint64 active = with.profiles->active_profile();
    profile found;
    if (active == 0 || !find_profile(active, found))
        return;
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s && s->name() == screen_name)
            screen = s;
    }
    if (!screen)
        return;
    // The topology may not have taken the screen in yet when this runs first.
    manager* topology = monitors();
    bool known = false;
    for (const settings::structures::monitor& m : topology->monitors())
        known = known || m.system_name == screen_name;
    if (!known)
        topology->refresh();
    bool has_assignment = false;
    for (const assignment& a : found.assignments) {
        has_assignment = has_assignment
                         || (a.content.type != settings::structures::content_kind::main_window
                             && topology->screen_by_target(a.target_monitor) == screen);
    }
    if (!has_assignment)
        return;
    info(QStringLiteral("restore_monitor"),
         QStringLiteral("Monitor %1 connected, restoring its windows of profile \"%2\"").arg(screen_name, found.name));
    restore_assignments(found, screen);
}

void layout::restore_assignments(const profile& found, const QScreen* only)
{
    QList<mixins::floating_window*> remaining = profile_windows;
    for (const assignment& a : found.assignments) {
        const QScreen* screen = monitors()->screen_by_target(a.target_monitor);
        if (a.content.type == settings::structures::content_kind::main_window || !screen)
            continue;
        mixins::floating_window* match = nullptr;
        for (mixins::floating_window* window : remaining) {
            if (watch.value(window, assignment()).content == a.content) {
                match = window;
                break;
            }
        }
        if (match)
            remaining.removeOne(match);
        // Windows of other monitors keep their places; they are only matched, so that
        // each assignment finds its own window.
        if (only && screen != only)
            continue;
        if (match) {
            place_window(match, a);
        } else if (mixins::floating_window* window = open_window(a)) {
            place_window(window, a);
        }
    }
}

void layout::relocate_offscreen_windows()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // The widgets themselves, so that a window with a full screen of its own enters it again.
    QList<QPair<QWidget*, mixins::floating_window*>> candidates;
    if (owner)
        candidates << qMakePair(owner.data(), static_cast<mixins::floating_window*>(nullptr));
    for (mixins::floating_window* window : floating_windows()) {
        if (auto* widget = dynamic_cast<QWidget*>(window))
            candidates << qMakePair(widget, window);
    }
    for (const auto& candidate : candidates) {
        QWidget* widget = candidate.first;
        QWidget* top = widget->window();
        if (!top->isVisible())
            continue;
        const QRect frame = top->frameGeometry();
        bool on_screen = false;
        for (const QScreen* screen : screens)
            on_screen = on_screen || screen->geometry().intersects(frame);
        if (on_screen)
            continue;
        // A window with a full screen of its own counts as full screen too.
        const bool fullscreen = top->isFullScreen() || (candidate.second && candidate.second->is_fullscreen());
        const placement how =
            fullscreen ? placement::fullscreen : top->isMaximized() ? placement::maximized : placement::floating_window;
        warning(QStringLiteral("relocate_offscreen_windows"),
                QStringLiteral("Window \"%1\" lost its monitor, returning to primary").arg(top->windowTitle()));
        window::place(widget, primary_of(monitors()->monitors()), how);
    }
}

bool layout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        for (mixins::floating_window* window : profile_windows) {
            if (top_level(window) != watched)
                continue;
            if (!pending.contains(window))
                pending << window;
            save_timer.start();
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void layout::save_geometry()
{
    const QList<mixins::floating_window*> moved = pending;
    pending.clear();
    const qint64 active = with.profiles->active_profile();
    if (active == 0)
        return;
    settings::user_settings next = with.settings->user_settings().deep_copy();
    QList<profile>& stored = next.displays.profiles;
    const auto found = std::find_if(stored.begin(), stored.end(), [active](const profile& p) { return p.id == active; });
    if (found == stored.end())
        return;
    bool changed = false;
    for (mixins::floating_window* window : moved) {
        if (!profile_windows.contains(window))
            continue;
        const assignment a = watch.value(window, assignment());
        QWidget* top = top_level(window);
        if (placement_from_text(a.placement) != placement::floating_window || !top || !top->isVisible()
            || top->isMaximized() || top->isFullScreen() || window->is_fullscreen())
            continue;
        const QScreen* screen = monitors()->screen_by_target(a.target_monitor);
        if (!screen)
            continue;
        if (!screen->geometry().contains(top->geometry())) {
            debug(QStringLiteral("save_geometry"), QStringLiteral("Window \"%1\" left monitor %2, geometry not saved")
                                                       .arg(top->windowTitle(), a.target_monitor.value));
            continue;
        }
        const QRect g = top->geometry().translated(-screen->availableGeometry().topLeft());
        if (g == a.geometry)
            continue;
        const auto same_place = [&a](const assignment& other) {
            return same_monitor(other.target_monitor, a.target_monitor) && other.content == a.content;
        };
        for (assignment& other : found->assignments) {
            if (same_place(other))
                other.geometry = g;
        }
        for (assignment& other : applied_assignments) {
            if (same_place(other))
                other.geometry = g;
        }
        watch[window].geometry = g;
        changed = true;
        debug(QStringLiteral("save_geometry"),
              QStringLiteral("Window \"%1\" geometry saved to profile \"%2\"").arg(top->windowTitle(), found->name));
    }
    if (changed)
        with.settings->set_user_settings(with.settings->current_account(), next);
}

} // namespace displays
