// The server copy of the user's views and maps: read from the main server at start,
// where it replaces the local lists when it holds anything, and written back after
// the views or maps were stored.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VMessages.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/dialog_runners.h"

namespace {

const QString version_key = QStringLiteral("version");
const QString views_key = QStringLiteral("views");
const QString maps_key = QStringLiteral("maps");

// A number's integer value; 0 for any other JSON value.
qint64 version_of(const QJsonObject& object)
{
    const QJsonValue value = object.value(version_key);
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : 0;
}

bool empty_array(const QJsonValue& value)
{
    return !value.isArray() || value.toArray().isEmpty();
}

} // namespace

bool MainWindow::check_cloud_object(const QJsonObject& object, const QString& name)
{
    const QString function = QStringLiteral("operator ()");
    for (const QString& key : {version_key, views_key}) {
        if (!object.contains(key)) {
            warning(function, QStringLiteral("No \"%1\" field found in %2 server cloud object").arg(key, name));
            return false;
        }
    }
    if (!object.value(views_key).isArray()) {
        warning(function, QStringLiteral("Server cloud object %1 field \"%2\" type is not array").arg(name, views_key));
        return false;
    }
    return true;
}

void MainWindow::load_cloud_data()
{
    const QString function = QStringLiteral("load_cloud_data");
    if (!settings_source->debug_settings().views.enable_server_views)
        return;
    db::server* main_server = db::servers::instance()->find(QString());
    if (!main_server || !main_server->api())
        return;
    const QJsonObject common = main_server->api()->getAccountPreset(true);
    const QJsonObject own = main_server->api()->getAccountPreset(false);
    if (!check_cloud_object(common, QStringLiteral("common")) || !check_cloud_object(own, QStringLiteral("private"))) {
        warning(function, QStringLiteral("Skipping loading of server cloud data (views/maps) due to invalid structure "
                                         "of private or public data object"));
        return;
    }
    const bool no_common_views = empty_array(common.value(views_key));
    const bool no_maps = empty_array(own.value(maps_key));
    const bool no_own_views = empty_array(own.value(views_key));

    const qint64 common_version = version_of(common);
    const qint64 own_version = version_of(own);
    if (common_version > cloud_structure_version || own_version > cloud_structure_version) {
        warning(function, QStringLiteral("Skipping loading of cloud data: cloud data structure version is newer than "
                                         "applicaton: structure version %1/%2 (common/private), application version %3")
                              .arg(common_version)
                              .arg(own_version)
                              .arg(cloud_structure_version));
        clock->single_shot(cloud_box_delay_ms, this, [this] { show_cloud_version_box(); });
        return;
    }
    // An upload that the server did not confirm: the local lists are newer than its
    // copy, so they stay and go to the server again.
    if (settings_source->user_settings().views.server_unconfirmed) {
        info(function, QStringLiteral("The local views and maps hold changes that the server has not confirmed: they "
                                      "are kept and sent again"));
        save_cloud_data();
        return;
    }
    if (no_common_views && no_maps && no_own_views)
        return;

    settings::user_settings next = settings_source->user_settings().deep_copy();
    {
        // The server's lists are bounded as a settings record of views is.
        const common::view_read_budget budget(common::view::max_record_cells);
        next.maps.read(QJsonObject{{QStringLiteral("list"), no_maps ? QJsonArray() : own.value(maps_key).toArray()}});
        next.views.read(QJsonObject{
            {QStringLiteral("priv"), no_own_views ? QJsonArray() : own.value(views_key).toArray()},
            {QStringLiteral("pub"), no_common_views ? QJsonArray() : common.value(views_key).toArray()}});
    }
    settings_source->set_user_settings(settings_source->current_account(), next);
}

void MainWindow::show_cloud_version_box()
{
    widgets::dialog_runners::run_message(this, QMessageBox::Warning, QStringLiteral("Серверные виды и карты"),
                                         QStringLiteral("Приложение не поддерживает текущую версию серверных видов и "
                                                        "карт.\nДля работы с серверными видами и картами обновите "
                                                        "версию приложения до актуальной"),
                                         QMessageBox::Ok);
}

void MainWindow::save_cloud_data()
{
    const QString function = QStringLiteral("save_cloud_data");
    if (!settings_source->debug_settings().views.enable_server_views)
        return;
    db::server* main_server = db::servers::instance()->find(QString());
    if (!main_server || !main_server->api())
        return;
    const settings::user_settings& user = settings_source->user_settings();
    // Views the file could not take are sent as the user made them.
    const QJsonObject views = unstored_views.isEmpty() ? user.views.write() : unstored_views;
    const QJsonObject maps = user.maps.write();
    const QJsonObject common{{version_key, cloud_structure_version},
                             {views_key, views.value(QStringLiteral("pub")).toArray()}};
    const QJsonObject own{{maps_key, maps.value(QStringLiteral("list")).toArray()},
                          {version_key, cloud_structure_version},
                          {views_key, views.value(QStringLiteral("priv")).toArray()}};
    // Marked before sending, so that an upload cut short by the end of the program
    // counts as refused too; cleared once the server has taken everything.
    set_cloud_unconfirmed(true);
    bool confirmed = true;
    if (main_server->api()->getUserInfo().account_admin && !main_server->api()->setAccountPreset(common, true)) {
        warning(function, QStringLiteral("The common views were not stored on the server"));
        confirmed = false;
    }
    if (!main_server->api()->setAccountPreset(own, false)) {
        warning(function, QStringLiteral("The private views and maps were not stored on the server"));
        confirmed = false;
    }
    if (confirmed) {
        set_cloud_unconfirmed(false);
        return;
    }
    messages->add_message(true, QStringLiteral("Виды и карты не сохранены на сервере. Они хранятся на этом компьютере "
                                               "и будут отправлены на сервер снова при следующем запуске."));
}

void MainWindow::set_cloud_unconfirmed(bool on)
{
    if (settings_source->user_settings().views.server_unconfirmed == on)
        return;
    settings::user_settings next = settings_source->user_settings().deep_copy();
    next.views.server_unconfirmed = on;
    settings_source->set_user_settings(settings_source->current_account(), next);
}
