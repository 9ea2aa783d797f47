// What the settings window's tests share: a probe page that records the window's
// calls, and readers of the window's tree.
#pragma once

#include "settings/user_settings.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <functional>

class QAbstractItemModel;
class QModelIndex;

// A page of its own (no namespace in its class name) that writes down every call of
// the window as "<call> <ident>" and keeps the settings it was handed.
class ProbePage : public settings::VSettingsPage
{
    Q_OBJECT

public:
    ProbePage(settings::ui::page_ident ident, const QString& styling_title, QStringList* calls,
              QWidget* parent = nullptr);

    void page_opened(int reason, const QVariant& data) override;
    void window_hidden() override;
    bool page_available() const override { return available; }
    void apply(const settings::user_settings& settings) override;
    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    void tick() override;

    bool available = true;
    // Runs inside save on the shared copy.
    std::function<void(settings::user_settings&)> on_save;
    QJsonObject loaded;
    QJsonObject saved_before; // the copy as save got it
    QJsonObject applied;
    QVariant opened_data;

private:
    void note(const QString& call);

    QStringList* calls;
};

namespace settingswindowtest {

// The titles the tree shows, depth first.
QStringList shown_titles(const SettingsWindow& window);
// The titles of the selected rows.
QStringList selected_titles(const SettingsWindow& window);
// The ident of the page the stack shows (0 when none).
int current_ident(const SettingsWindow& window);
// The tree's row of the title (invalid when it does not show).
QModelIndex shown_row(const SettingsWindow& window, const QString& title);
// Puts a probe in place of the page of that ident, at the top level of the tree.
ProbePage* replace_with_probe(SettingsWindow& window, settings::ui::page_ident ident, const QString& title,
                              QStringList* calls);

} // namespace settingswindowtest
