// Creates or edits one display profile: its name, colour, default flag and restore
// delay, what each monitor shows when the profile is activated and how its window
// stands, and the weekly schedule. It works on a copy that the caller reads back and
// stores; it stores nothing itself but its own window geometry.
#pragma once

#include "settings/structures/assignment.h"
#include "settings/structures/monitor_target.h"
#include "settings/structures/profile.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <functional>

class QAbstractItemModel;
class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QTreeView;
class QVBoxLayout;
class VMonitorsPreview;
class VScheduleTimeline;
class VTimeEdit;

namespace db {
class servers;
}

namespace settings {
class manager;
namespace structures {
class content_spec;
}
} // namespace settings

namespace utils {
class clock;
}

namespace models {
class monitors;
}

namespace displays {
class manager;

// What the editor works with; a null member takes the process-wide object.
struct profile_editor_services {
    settings::manager* settings = nullptr;
    manager* monitors = nullptr;
    db::servers* servers = nullptr;
    utils::clock* clock = nullptr;
};
} // namespace displays

class VProfileEditDialog : public QDialog
{
    Q_OBJECT

public:
    // The assignments of the windows open now, for a profile id.
    using layout_capture = std::function<QList<settings::structures::assignment>(qint64 profile_id)>;
    using services = displays::profile_editor_services;

    // The key of the editor's geometry among the user's dialog geometries.
    static const QString geometry_key;
    // The content column is at most this wide.
    static constexpr int max_column_width = 1040;

    explicit VProfileEditDialog(QWidget* parent = nullptr, const services& with = services());

    void setCreateMode(bool create);
    // Every other profile's rules with their owners' names at the same positions.
    void setOtherSchedules(const QList<settings::structures::schedule_rule>& rules, const QStringList& owners);
    // The names of every other profile, for the duplicate check.
    void setOtherNames(const QStringList& names);
    void setProfile(const settings::structures::profile& p);
    // The edited copy with the name (trimmed), default flag, restore delay and colour
    // of the widgets.
    settings::structures::profile profile() const;

    // Runs the dialog modally with the geometry stored under geometry_key and stores
    // the geometry it leaves, whatever the result; 1 means accepted.
    static int execWithGeometry(QDialog* dialog, QWidget* owner);
    // The process-wide capture of open windows; an empty function removes it.
    static void setLayoutCapture(layout_capture capture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void connectWidgets();
    settings::manager* settingsSource() const;
    displays::manager* monitorsSource() const;

    void validateName();
    void updateColorButton();
    void showColorMenu();
    QIcon swatch(int index) const;

    void rebuildMonitors();
    void rebuildMonitorButtons();
    void refreshMonitorRows();
    int findAssignment(const settings::structures::monitor_target& target) const;
    void contentMenu(const settings::structures::monitor_target& target, QPushButton* button);
    void setContent(const settings::structures::monitor_target& target,
                    const settings::structures::content_spec& content);
    void placementMenu(const settings::structures::monitor_target& target, QPushButton* button);
    void capture();
    void fitMonitorsHeight();
    int rowHeight(const QTreeView* view) const;

    void rebuildSchedule();
    void rebuildScheduleButtons();
    int ruleIndex(qint64 id) const;
    void addInterval();
    void editInterval(qint64 id);
    void removeInterval(qint64 id);
    void selectRule(qint64 id);

    services with;
    settings::structures::profile edited;
    QList<settings::structures::schedule_rule> other_rules;
    QStringList other_owners;
    QStringList other_names;
    int color_index = 0;

    QVBoxLayout* column_layout = nullptr;
    QVBoxLayout* content_layout = nullptr;
    QHBoxLayout* buttons_row = nullptr;
    QSpacerItem* buttons_spacer = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* scroll_content = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* color_btn = nullptr;
    QCheckBox* default_profile = nullptr;
    QLabel* name_warning = nullptr;
    QLabel* restore_label = nullptr;
    VTimeEdit* restore_input = nullptr;
    QPushButton* capture_btn = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* identify_btn = nullptr;
    VMonitorsPreview* preview = nullptr;
    QTreeView* monitors = nullptr;
    QPushButton* add_schedule_btn = nullptr;
    QTreeView* schedule_view = nullptr;
    VScheduleTimeline* timeline = nullptr;
    QDialogButtonBox* buttons = nullptr;
    // A models::settings::monitors and a models::settings::schedules; this header
    // names neither, since its moc unit would then hide ::settings from others.
    models::monitors* monitors_model = nullptr;
    QAbstractItemModel* schedule_table = nullptr;
    QList<QPushButton*> content_buttons;
    QList<QPushButton*> placement_buttons;
};
