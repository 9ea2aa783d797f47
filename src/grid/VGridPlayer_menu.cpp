// The player cell's entries in the grid's context menu, their commands, and the
// choice between the camera's main and secondary stream.
#include "grid/VGridPlayer.h"

#include "db/server.h"
#include "db/servers.h"
#include "grid/VPlayerButtons.h"
#include "settings/manager.h"
#include "settings/structures/stream_url_app.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QProcess>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

constexpr int copy_url_command = 0;
constexpr int remove_command = 1;
constexpr int open_in_app_command = 2;

constexpr uint secondary_stream = 1;
constexpr uint main_stream = 2;

// "HasSecondStream": missing means the camera has one; otherwise only the JSON number 1.
bool has_second_stream(const QJsonObject& camera)
{
    const auto found = camera.constFind(QStringLiteral("HasSecondStream"));
    if (found == camera.constEnd())
        return true;
    return found->isDouble() && found->toDouble() == 1.0;
}

} // namespace

void VGridPlayer::fill_context_menu(QMenu* menu, bool in_view)
{
    if (!menu)
        return;
    const settings::debug_settings debug_copy = settings::manager::instance()->debug_settings();
    const bool has_stream = m_thread && m_data.camera.is_valid();
    if (extended_debug) {
        QAction* copy = menu->addAction(QStringLiteral("Копировать URL потока"));
        copy->setData(QVariant::fromValue(common::menu_item(copy_url_command)));
        copy->setEnabled(has_stream);
        const QList<settings::structures::stream_url_app>& apps = debug_copy.cameras.stream_url_apps;
        if (!apps.isEmpty()) {
            QMenu* submenu = menu->addMenu(QStringLiteral("Открыть поток в приложении"));
            submenu->setEnabled(has_stream);
            if (has_stream) {
                for (const settings::structures::stream_url_app& app : apps) {
                    QAction* entry = submenu->addAction(app.name);
                    entry->setData(QVariant::fromValue(common::menu_item(open_in_app_command, QVariant::fromValue(app))));
                }
            }
        }
    }
    if (type() == common::grid::data_struct::player && m_edit_mode && m_data.camera.is_valid() && in_view) {
        QAction* remove = menu->addAction(QStringLiteral("Удалить"));
        remove->setData(QVariant::fromValue(common::menu_item(remove_command)));
    }
}

void VGridPlayer::run_command(const common::menu_item& item)
{
    switch (item.id) {
    case copy_url_command:
        if (m_thread)
            QGuiApplication::clipboard()->setText(m_thread->streamUrl());
        break;
    case remove_command:
        prepare_close();
        reset();
        break;
    case open_in_app_command: {
        settings::structures::stream_url_app app;
        if (item.argument.canConvert<settings::structures::stream_url_app>())
            app = item.argument.value<settings::structures::stream_url_app>();
        const QString placeholder = QStringLiteral("%url%");
        if (!app.uses_url()) {
            QMessageBox::warning(this, QStringLiteral("Некорректная команда"),
                                 QStringLiteral("Нет \"%1\" для адреса потока в аргументах вызова команды")
                                     .arg(placeholder));
            break;
        }
        const QString url = m_thread ? m_thread->streamUrl() : QString();
        // The arguments go to the program as they are: no shell reads them.
        if (!QProcess::startDetached(app.path, app.arguments(url)))
            warning(QStringLiteral("run_command"), QStringLiteral("Cannot start \"%1\"").arg(app.path));
        break;
    }
    default: break;
    }
}

void VGridPlayer::fill_stream_menu(QMenu* menu)
{
    if (!menu)
        return;
    bool second = true;
    if (db::server* server = db::servers::instance()->find(m_data.camera))
        second = has_second_stream(server->camera(static_cast<int>(m_data.camera.id)));
    QAction* light = menu->addAction(QStringLiteral("Дополнительный поток"));
    light->setData(secondary_stream);
    QAction* full = menu->addAction(QStringLiteral("Основной поток"));
    full->setData(main_stream);
    if (!second || show_analytics)
        light->setEnabled(false);
    QAction* current = m_data.light_stream ? light : full;
    current->setCheckable(true);
    current->setChecked(true);
}

QAction* VGridPlayer::exec_menu(QMenu* menu, const QPoint& global_position)
{
    return widgets::dialog_runners::run_menu(menu, global_position);
}

void VGridPlayer::on_bottom_panel_quality()
{
    QPointer<VGridPlayer> alive(this);
    QPointer<QMenu> menu = new QMenu(this);
    fill_stream_menu(menu);
    QPushButton* button = m_buttons->button(VPlayerButtons::btn_type::quality);
    QAction* chosen = exec_menu(menu, button->mapToGlobal(QPoint(0, 0)));
    if (!alive)
        return;
    const uint data = chosen ? chosen->data().toUInt() : 0;
    delete menu.data();
    if (data == secondary_stream || data == main_stream)
        apply_stream_choice(data);
}

void VGridPlayer::on_bottom_panel_submenu_clicked(uint data)
{
    if (data == secondary_stream || data == main_stream)
        apply_stream_choice(data);
}

void VGridPlayer::apply_stream_choice(uint data)
{
    set_light_stream(data == secondary_stream);
    reopen(false);
    emit quality_changed(m_data.light_stream);
}
