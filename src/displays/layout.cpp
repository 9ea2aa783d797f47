#include "displays/layout.h"

#include "displays/manager.h"
#include "displays/scheduler.h"
#include "displays/window.h"
#include "settings/manager.h"
#include "settings/structures/constants.h"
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

} // namespace

bool same_monitor(const settings::structures::monitor_target& a, const settings::structures::monitor_target& b)
{
    return a.by == b.by && a.value == b.value;
}

layout::layout(QWidget* main_window, window_factory make_window, window_list windows, QObject* parent,
               const services& given)
    : QObject(parent)
    , writer(logs::category::displays, QStringLiteral("layout"))
    , with(given)
    , owner(main_window)
    , factory(std::move(make_window))
    , list(std::move(windows))
    , save_timer(given.clock, this, [this] { save_geometry(); })
{
    if (!with.profiles)
        with.profiles = activator::instance();
    if (!with.settings)
        with.settings = settings::manager::instance();
    with.clock = utils::clock::or_system(with.clock);
    save_timer.set_single_shot(true);
    save_timer.set_interval(save_delay_ms);
    connect(with.profiles, &activator::activated, this, &layout::on_activated);
    connect(with.profiles, &activator::deactivated, this, &layout::on_deactivated);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        connect(app, &QGuiApplication::screenRemoved, this, &layout::on_screen_removed);
        connect(app, &QGuiApplication::screenAdded, this, &layout::on_screen_added);
    }
}

layout::~layout() = default;

manager* layout::monitors() const
{
    return with.monitors ? with.monitors : manager::instance();
}

bool layout::find_profile(qint64 profile_id, profile& found) const
{
    for (const profile& p : with.settings->user_settings().displays.profiles) {
        if (p.id == profile_id) {
            found = p;
            return true;
        }
    }
    return false;
}

void layout::apply_profile(qint64 profile_id)
{
    profile found;
    if (!find_profile(profile_id, found)) {
        warning(QStringLiteral("apply_profile"), QStringLiteral("Profile %1 not found").arg(profile_id));
        return;
    }
    info(QStringLiteral("apply_profile"), QStringLiteral("Applying profile \"%1\"").arg(found.name));
    applied_assignments = found.assignments;
    apply_assignments(found.assignments, true);
}

void layout::apply_assignments(const QList<assignment>& assignments, bool move_main_window)
{
    // Cleared before closing: these closings are not the user's.
    const QList<mixins::floating_window*> previous = profile_windows;
    profile_windows.clear();
    watch.clear();
    for (mixins::floating_window* window : previous)
        window->close_window();
    for (const assignment& a : assignments) {
        if (!monitors()->screen_by_target(a.target_monitor)) {
            debug(QStringLiteral("apply_assignments"),
                  QStringLiteral("Assignment for monitor %1 (%2) skipped. Monitor not connected")
                      .arg(a.target_monitor.value, a.target_monitor.by));
            continue;
        }
        if (a.content.type != settings::structures::content_kind::main_window) {
            if (mixins::floating_window* window = open_window(a))
                place_window(window, a);
        } else if (move_main_window) {
            place_main_window(a);
        }
    }
}

void layout::place_main_window(const assignment& a)
{
    if (owner)
        window::place(owner->window(), monitors()->monitor_by_target(a.target_monitor),
                      placement_from_text(a.placement));
}

void layout::adopt_window(mixins::floating_window* window, const assignment& a)
{
    if (!profile_windows.contains(window))
        profile_windows.append(window);
    watch.insert(window, a);
    if (auto* widget = dynamic_cast<QWidget*>(window))
        widget->window()->installEventFilter(this);
}

mixins::floating_window* layout::open_window(const assignment& a)
{
    mixins::floating_window* window = factory ? factory(a) : nullptr;
    if (!window)
        return nullptr;
    adopt_window(window, a);
    track_floating_window(window);
    return window;
}

void layout::place_window(mixins::floating_window* window, const assignment& a)
{
    auto* widget = dynamic_cast<QWidget*>(window);
    if (!widget)
        return;
    window::place(widget->window(), monitors()->monitor_by_target(a.target_monitor), placement_from_text(a.placement),
                  a.geometry);
}

bool layout::owns_window(const mixins::floating_window* window) const
{
    return window && profile_windows.contains(const_cast<mixins::floating_window*>(window));
}

void layout::release_window(mixins::floating_window* window)
{
    profile_windows.removeOne(window);
    watch.remove(window);
}

void layout::release_windows()
{
    profile_windows.clear();
    watch.clear();
}

void layout::track_floating_window(mixins::floating_window* window)
{
    auto* widget = dynamic_cast<QWidget*>(window);
    if (!widget || tracked.contains(window))
        return;
    tracked.append(window);
    connect(widget, &QObject::destroyed, this, [this, window] { window_closed(window); });
}

QList<mixins::floating_window*> layout::floating_windows() const
{
    return list ? list() : QList<mixins::floating_window*>();
}

void layout::on_activated(qlonglong profile_id, activator::source)
{
    if (profile_id == skip_apply_id) {
        skip_apply_id = 0;
        return;
    }
    with.clock->single_shot(0, this, [this, profile_id] { apply_profile(profile_id); });
}

void layout::on_deactivated()
{
    info(QStringLiteral("operator ()"), QStringLiteral("Active profile reset, closing its windows"));
    applied_assignments.clear();
    apply_assignments({}, false);
}

void layout::on_screen_removed()
{
    with.clock->single_shot(0, this, [this] { relocate_offscreen_windows(); });
}

void layout::on_screen_added(QScreen* screen)
{
    if (!screen)
        return;
    // From the event loop, after the topology has taken the screen in; by name, since
    // the screen may be gone again by then.
    const QString name = screen->name();
    with.clock->single_shot(0, this, [this, name] { restore_monitor(name); });
}

void layout::window_closed(mixins::floating_window* window)
{
    // The object is being destroyed: only the pointer is compared.
    tracked.removeAll(window);
    pending.removeAll(window);
    watch.remove(window);
    for (int i = captured_windows.indexOf(window); i >= 0; i = captured_windows.indexOf(window)) {
        captured_windows.removeAt(i);
        if (i < captured_assignments.size())
            captured_assignments.removeAt(i);
    }
    if (!profile_windows.removeOne(window))
        return;
    activator* profiles = with.profiles;
    scheduler* schedules = with.schedules ? with.schedules : scheduler::instance();
    if (profiles->active_profile() == 0 || profiles->is_manual_mode() || !schedules->has_schedule_or_default())
        return;
    info(QStringLiteral("window_closed"), QStringLiteral("Profile window closed by user. Switching to manual mode (profile %1)")
                                              .arg(profiles->active_profile()));
    profiles->set_manual_mode(true);
}

} // namespace displays
