// The server administration page: the main server's user and camera management in
// the settings window's web view, and the offer to restart when the camera list
// changed meanwhile (cameras changed on the server reach the client only at start).
// Listed only while the main server's user information says "IsOffline".
#pragma once

#include "settings_ui/VSettingsPage.h"

#include <QtCore/QByteArray>

class QPushButton;
class QShowEvent;
class QTabWidget;

namespace settings::pages {

class VSettingsPageManagement : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageManagement(QWidget* parent = nullptr);

    // Nothing to read or write.
    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // data: the index of the tab to select; one past the tabs changes nothing.
    void page_opened(int reason, const QVariant& data) override;
    // With a stored fingerprint, compares the camera list again and offers the
    // restart when it changed. A failed request asks nothing and keeps the fingerprint.
    void window_hidden() override;
    bool page_available() const override;

    // The fingerprint stored by the camera management, empty when none is pending.
    QByteArray stored_fingerprint() const { return fingerprint; }

public slots:
    void on_manage_users_btn_clicked();
    // Stores the fingerprint first (none when the request fails).
    void on_manage_cameras_btn_clicked();

protected:
    // A show by the program forgets the fingerprint.
    void showEvent(QShowEvent* event) override;

private:
    void setup_ui();

    QTabWidget* tabs = nullptr;
    QPushButton* manage_users_btn = nullptr;
    QPushButton* manage_cameras_btn = nullptr;
    QByteArray fingerprint;
};

} // namespace settings::pages
