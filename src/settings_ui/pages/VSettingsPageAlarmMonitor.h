// The alarm screens page: for one chosen screen at a time its grid, how long an event
// stays in the queue, how long a camera stays shown, its sound and which camera's
// events of which subject it takes with which priority. Edits of several screens in
// one run are all kept until Save or Cancel. Listed only while the event stream is
// allowed; disabled with a hint while the user has no alarm screens.
#pragma once

#include "common/alarm_monitor.h"
#include "events/notifications.h"
#include "settings/reader.h"
#include "settings_ui/VSettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;
class QTreeView;
class VSearch;

namespace settings::pages {

class VSettingsPageAlarmMonitor : public settings::VSettingsPage, public settings::reader
{
    Q_OBJECT

public:
    // Width of each of the three priority columns; the name column takes the page's
    // width but this margin.
    static constexpr int check_column_width = 50;
    static constexpr int name_column_margin = 165;
    static constexpr int instance_max_width = 330;

    explicit VSettingsPageAlarmMonitor(QWidget* parent = nullptr);

    // Takes the screens and shows the first.
    void load(const settings::user_settings& settings) override;
    // The shown screen's controls into the working list, then the list as the
    // settings' screens.
    void save(settings::user_settings& settings) override;
    // Reason 0 with data: the id of the screen to show. An id that names no screen
    // is logged and the shown screen stays.
    void page_opened(int reason, const QVariant& data) override;
    bool page_enabled() const override;
    QString page_hint() const override;
    bool page_available() const override;

    // The id of the screen shown; -1 without screens.
    int selected_monitor() const;
    QTreeView* tree() const { return filter; }
    const ::notifications::filter_models& rule_models() const { return rule_tree; }

public slots:
    // A change of the extended debug flag reloads the tree's subjects.
    void settings_updated(settings::notify event) override;
    // Shows that screen; while the page is visible the shown one keeps its edits first.
    void on_instance_activated(int index);
    void on_enable_sound_stateChanged(int state);
    void on_play_sound_clicked();
    // A cancelled dialog keeps the file.
    void on_select_sound_clicked();
    void on_filter_search_searching(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();
    // The controls into the shown screen of the working list.
    void store_shown();

    ::notifications::filter_models rule_tree;
    QList<common::alarm_monitor> monitors;
    int shown = 0;

    QComboBox* instance = nullptr;
    QComboBox* grid = nullptr;
    QComboBox* queue_time = nullptr;
    QComboBox* display_time = nullptr;
    QCheckBox* enable_sound = nullptr;
    QToolButton* play_sound = nullptr;
    QLineEdit* sound = nullptr;
    QPushButton* select_sound = nullptr;
    VSearch* filter_search = nullptr;
    QTreeView* filter = nullptr;
};

} // namespace settings::pages
