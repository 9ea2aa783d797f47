// The about page: logo, version and build, the branding's text and manual link, the
// state of the update check with a button to check now, the problem report, and the
// application's running time. It edits no user setting.
#pragma once

#include "settings_ui/VSettingsPage.h"
#include "updater/updater.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>

#include <functional>

class QLabel;
class QPushButton;
class VLogoLabel;

namespace settings {
class app_settings;
}

namespace settings::pages {

class VSettingsPageAbout : public settings::VSettingsPage
{
    Q_OBJECT

public:
    // What the page reaches above its layer; start-up sets them. Unset members show
    // nothing (and without an updater the page shows no check at all).
    struct calls {
        utils::updater* updater = nullptr;
        std::function<void(const utils::updater::update_info& info, bool forced, QWidget* parent)> offer_update;
        std::function<void(QWidget* parent, utils::updater::error_type error, const QString& description)>
            show_check_error;
        std::function<void(QWidget* parent)> show_up_to_date;
        std::function<void(QWidget* parent)> run_feedback;
    };
    // Replaces the calls (GUI thread, before pages are made); returns the previous.
    static calls install_calls(calls replacement);

    static constexpr const char* manual_path = "/files/client-for-pc/windows/VelunarSetup.php";
    static constexpr const char* manual_query = "manual=1";

    explicit VSettingsPageAbout(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Rewrites the running time.
    void tick() override;

    // "Последняя версия", "Доступно обновление: версия …", "Обновления не
    // проверялись" or "Последняя проверка dd.MM.yyyy, hh:mm:ss".
    static QString status_text(const utils::updater::update_info& info, const QDateTime& last_check);
    // The user manual's address: scheme, host and port of branding.about.manual_host
    // (a bare host means https), or of the update service when it is empty.
    static QUrl manual_url(const settings::app_settings& app);

public slots:
    void on_check_updates_btn_clicked();
    void on_feedback_clicked();
    void on_log_user_manual_linkActivated(const QString& link);

private:
    void setup_ui();
    void show_logo();
    void set_status(const utils::updater::update_info& info);
    void enable_check_button();
    void on_started(utils::updater::check_type type);
    void on_available(const utils::updater::update_info& info, utils::updater::check_type type);
    void on_error(utils::updater::error_type error, const QString& description, utils::updater::check_type type);
    void on_up_to_date(utils::updater::check_type type);

    utils::updater* updater = nullptr;
    VLogoLabel* logo = nullptr;
    QLabel* version = nullptr;
    QLabel* additional_info = nullptr;
    QLabel* log_user_manual = nullptr;
    QPushButton* check_updates_btn = nullptr;
    QLabel* last_update = nullptr;
    QPushButton* feedback = nullptr;
    QLabel* uptime = nullptr;
};

} // namespace settings::pages
