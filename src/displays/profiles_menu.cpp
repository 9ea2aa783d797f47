#include "displays/profiles_menu.h"

#include "displays/VProfileEditDialog.h"
#include "displays/activator.h"
#include "displays/profile_list.h"
#include "displays/scheduler.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

#include <functional>

namespace displays {

profiles_menu::profiles_menu(QWidget* window, layout* profile_layout, QObject* parent, const layout_services& with)
    : QObject(parent)
    , writer(logs::category::displays, QStringLiteral("profiles_menu"))
    , window(window)
    , profile_layout(profile_layout)
    , with(with)
{
}

activator* profiles_menu::profiles() const
{
    return with.profiles ? with.profiles : activator::instance();
}

scheduler* profiles_menu::schedules() const
{
    return with.schedules ? with.schedules : scheduler::instance();
}

settings::manager* profiles_menu::settings_source() const
{
    return with.settings ? with.settings : settings::manager::instance();
}

QString profiles_menu::entry_text(const QString& name)
{
    if (name.size() <= max_name_length)
        return name;
    return name.left(max_name_length - 1).trimmed() + QChar(0x2026);
}

int profiles_menu::profile_rows(QMenu& menu, const QPoint& position) const
{
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen && window)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int height = screen ? screen->availableGeometry().height() : 480;
    menu.ensurePolished();
    const QList<QAction*> entries = menu.actions();
    const int row = entries.isEmpty() ? 0 : menu.actionGeometry(entries.first()).height();
    // The entries around the profiles (manual mode, the submenu, two create entries,
    // settings, three separators, each counted as a full row) and a row of margins.
    const int fixed_rows = 9;
    return qMax(1, height / qMax(row, 1) - fixed_rows);
}

void profiles_menu::exec(const QPoint& position)
{
    const QList<settings::structures::profile> stored = settings_source()->user_settings().deep_copy().displays.profiles;
    activator* active = profiles();
    const bool manual = active->is_manual_mode();
    const qint64 active_id = active->active_profile();
    QHash<QAction*, std::function<void()>> actions;

    QMenu menu(window);
    menu.setToolTipsVisible(true);
    QAction* manual_entry = menu.addAction(tr("Ручной режим"));
    const bool switchable = manual || schedules()->has_schedule_or_default();
    manual_entry->setEnabled(switchable);
    if (manual)
        manual_entry->setIcon(QIcon(QStringLiteral(":svg/confirm.svg")));
    manual_entry->setToolTip(switchable ? tr("Приостановить расписание и авто-восстановление")
                                        : tr("Нечего приостанавливать: нет профиля по умолчанию, нет расписаний"));
    actions.insert(manual_entry, [this, manual] { profiles()->set_manual_mode(!manual); });
    menu.addSeparator();

    if (stored.isEmpty())
        menu.addAction(tr("Профили не созданы"))->setEnabled(false);
    // Past a screenful the rest of the profiles go into a scrolling submenu, so that the
    // create and settings entries below stay on the screen.
    const int shown = qMin(int(stored.size()), profile_rows(menu, position));
    QMenu* more = nullptr;
    for (int i = 0; i < stored.size(); ++i) {
        const settings::structures::profile& p = stored.at(i);
        if (i == shown) {
            more = menu.addMenu(tr("Ещё профили (%1)").arg(stored.size() - shown));
            more->setObjectName(QStringLiteral("more_profiles"));
            more->setToolTipsVisible(true);
            more->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
        }
        QAction* entry = (more ? more : &menu)->addAction(entry_text(p.name));
        if (p.is_default)
            entry->setIcon(QIcon(QStringLiteral(":svg/star.svg")));
        else if (p.id == active_id)
            entry->setIcon(QIcon(QStringLiteral(":svg/confirm.svg")));
        entry->setToolTip(p.is_default ? tr("%1 (по умолчанию)").arg(p.name) : p.name);
        if (p.id == active_id) {
            QFont bold = entry->font();
            bold.setWeight(75);
            entry->setFont(bold);
        }
        const qint64 id = p.id;
        actions.insert(entry, [this, id] { select(id); });
    }
    menu.addSeparator();

    QAction* create = menu.addAction(tr("Создать профиль…"));
    create->setToolTip(tr("Создать новый профиль"));
    actions.insert(create, [this] { create_profile(false); });
    QAction* from_layout = menu.addAction(tr("Создать из текущей раскладки…"));
    from_layout->setToolTip(tr("Создать профиль по текущему расположению открытых окон"));
    actions.insert(from_layout, [this] { create_profile(true); });
    menu.addSeparator();
    QAction* settings_entry = menu.addAction(tr("Настройки…"));
    actions.insert(settings_entry, [this] {
        emit settings_requested();
        if (profile_layout)
            profile_layout->validate_active_profile();
        emit profiles_changed();
    });

    QAction* chosen = widgets::dialog_runners::run_menu(&menu, position);
    const std::function<void()> run = actions.value(chosen);
    if (run)
        run();
}

void profiles_menu::select(qint64 profile_id)
{
    if (profiles()->active_profile() == profile_id) {
        info(QStringLiteral("operator ()"),
             QStringLiteral("Profile %1 selected from top panel but already active. Restoring its windows")
                 .arg(profile_id));
        if (profile_layout)
            profile_layout->restore_profile(profile_id);
        return;
    }
    info(QStringLiteral("operator ()"), QStringLiteral("Profile %1 selected manually from top panel").arg(profile_id));
    schedules()->activate_manually(profile_id);
}

void profiles_menu::create_profile(bool from_layout)
{
    settings::manager* source = settings_source();
    const QList<settings::structures::profile> stored = source->user_settings().deep_copy().displays.profiles;
    settings::structures::profile created(stored, with.clock);

    const bool capturing = from_layout && profile_layout;
    QList<mixins::floating_window*> captured_windows;
    QList<settings::structures::assignment> captured;
    if (capturing) {
        captured = profile_layout->capture(&captured_windows);
        created.assignments = captured;
    }

    QList<settings::structures::schedule_rule> rules;
    QStringList owners;
    collect_other_rules(stored, -1, rules, owners);
    const QStringList names = profile_names_except(stored, -1);

    profile_editor_services editor_services;
    editor_services.settings = with.settings;
    editor_services.monitors = with.monitors;
    editor_services.clock = with.clock;
    VProfileEditDialog editor(window, editor_services);
    editor.setCreateMode(true);
    editor.setOtherSchedules(rules, owners);
    editor.setOtherNames(names);
    editor.setProfile(created);
    if (VProfileEditDialog::execWithGeometry(&editor, window) != QDialog::Accepted)
        return;

    const settings::structures::profile result = editor.profile();
    settings::user_settings next = source->user_settings().deep_copy();
    next.displays.profiles << result;
    keep_single_default(next.displays.profiles, next.displays.profiles.size() - 1);
    source->set_user_settings(source->current_account(), next);
    if (capturing)
        profile_layout->take_windows(result.id, captured_windows, captured);
    info(QStringLiteral("create_profile"), QStringLiteral("Profile \"%1\" created from top panel (%2 assignments, from layout: %3)")
                                               .arg(result.name)
                                               .arg(result.assignments.size())
                                               .arg(capturing ? 1 : 0));
    emit profiles_changed();
}

} // namespace displays
