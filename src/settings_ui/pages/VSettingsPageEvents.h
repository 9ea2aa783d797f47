// The events page: how long popups stay, the sound of notifications, and per camera
// and event subject whether an event reaches the sound, a popup and the journal.
// Listed only while the event stream is allowed.
#pragma once

#include "events/notifications.h"
#include "settings/reader.h"
#include "settings_ui/VSettingsPage.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;
class QTreeView;
class VSearch;

namespace settings::pages {

class VSettingsPageEvents : public settings::VSettingsPage, public settings::reader
{
    Q_OBJECT

public:
    // Width of each of the three check columns; the name column takes the rest of the
    // page but this margin.
    static constexpr int check_column_width = 50;
    static constexpr int name_column_margin = 165;

    explicit VSettingsPageEvents(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    // The rules are written only while the event stream is allowed.
    void save(settings::user_settings& settings) override;
    // Listed only while the event stream is allowed.
    bool page_available() const override;

    QTreeView* tree() const { return notifications; }
    const ::notifications::filter_models& rule_models() const { return rule_tree; }

public slots:
    // A change of the extended debug flag reloads the tree.
    void settings_updated(settings::notify event) override;
    void on_search_searching(const QString& text);
    // A cancelled dialog keeps the path.
    void on_sound_notification_select_btn_clicked();
    void on_sound_notification_play_btn_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();

    ::notifications::filter_models rule_tree;
    QComboBox* popup_display_time = nullptr;
    QLineEdit* sound_notification = nullptr;
    QPushButton* sound_notification_select_btn = nullptr;
    QToolButton* sound_notification_play_btn = nullptr;
    VSearch* search = nullptr;
    QTreeView* notifications = nullptr;
};

} // namespace settings::pages
