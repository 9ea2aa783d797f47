// The monitors page of the settings window: the user's display profiles, created,
// edited, renamed, deleted and marked default here, the edits kept in a working list
// that the window's save stores; a profile as it was at the last load can also be
// activated at once. A strip shows the week of every profile's schedule.
#pragma once

#include "settings/structures/profile.h"
#include "settings_ui/VSettingsPage.h"

#include <QtCore/QList>

class QLabel;
class QListWidget;
class QToolButton;
class VScheduleTimeline;

namespace utils {
class clock;
}

namespace settings::pages {

class VSettingsPageMonitors : public settings::VSettingsPage
{
    Q_OBJECT

public:
    // New profiles take their id and time stamps from time_source (null: the system clock).
    explicit VSettingsPageMonitors(QWidget* parent = nullptr, utils::clock* time_source = nullptr);

    void load(const settings::user_settings& settings) override;
    // Writes the working list only when something was edited since the load.
    void save(settings::user_settings& settings) override;
    // Listed only while the video-wall feature is on.
    bool page_available() const override;

    // "без расписания", or the descriptions of the profile's rules joined by "; ".
    static QString schedule_summary(const settings::structures::profile& p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_create();
    void on_edit();
    void on_rename();
    void on_delete();
    void on_toggle_default();
    void on_activate();
    void on_context_menu(const QPoint& pos);
    void update_buttons();

private:
    QToolButton* add_tool_button(const char* icon, const QString& tooltip);
    void refresh_list(int current_row = -1);
    QIcon profile_icon(const settings::structures::profile& p) const;
    // The row of the current profile; -1 when no row names a profile.
    int current_index() const;
    bool is_saved(const settings::structures::profile& p) const;
    void changed_at(int row);
    // Runs the profile editor on `start`, the profile of row `index` (-1: a new one),
    // against every other profile's rules and names; true when accepted, with the
    // edited profile in `result`.
    bool run_editor(int index, const settings::structures::profile& start, settings::structures::profile& result);

    utils::clock* clock;
    QList<settings::structures::profile> working;
    QList<settings::structures::profile> saved;
    bool changed = false;

    QToolButton* create_btn = nullptr;
    QToolButton* edit_btn = nullptr;
    QToolButton* rename_btn = nullptr;
    QToolButton* delete_btn = nullptr;
    QToolButton* default_btn = nullptr;
    QToolButton* activate_btn = nullptr;
    QListWidget* profiles_list = nullptr;
    QLabel* timeline_label = nullptr;
    VScheduleTimeline* timeline = nullptr;
};

} // namespace settings::pages
