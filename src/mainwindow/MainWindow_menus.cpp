// The tree's context menus: built per element from its node type, the account's
// rights, the settings and the views setup mode, run at the mouse.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/manager.h"
#include "settings/manager.h"
#include "settings/structures/monitor.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QEvent>
#include <QtWidgets/QMenu>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

// "Новый вид"'s square grids, in menu order.
const QList<QPair<QString, MainWindow::menu>> square_views = {
    {QStringLiteral("1 Камера"), MainWindow::menu::new_view_1}, {QStringLiteral("2x2"), MainWindow::menu::new_view_2x2},
    {QStringLiteral("3x3"), MainWindow::menu::new_view_3x3},    {QStringLiteral("4x4"), MainWindow::menu::new_view_4x4},
    {QStringLiteral("5x5"), MainWindow::menu::new_view_5x5},    {QStringLiteral("6x6"), MainWindow::menu::new_view_6x6},
    {QStringLiteral("7x7"), MainWindow::menu::new_view_7x7},    {QStringLiteral("8x8"), MainWindow::menu::new_view_8x8},
};

} // namespace

bool MainWindow::is_admin() const
{
    return db::servers::instance()->main_account_admin();
}

QAction* MainWindow::add_menu_entry(QMenu* to, const QString& text, menu action, const QModelIndex& index,
                                    const QVariant& data)
{
    QAction* entry = to->addAction(text);
    entry->setData(QVariant::fromValue(menu_tag{qint32(action), data, index}));
    return entry;
}

QMenu* MainWindow::new_view_menu(QWidget* parent, const QModelIndex& index)
{
    auto* views = new QMenu(tr("Новый вид"), parent);
    for (const auto& square : square_views)
        add_menu_entry(views, square.first, square.second, index);
    views->addSeparator();
    add_menu_entry(views, QStringLiteral("3×2"), menu::new_view_grid, index,
                   QVariant::fromValue(common::view::grid_config(3, 2)));
    common::view::grid_config one_plus_seven(4, 4);
    one_plus_seven.spans.append(common::view::grid_config::span(0, 3, 3));
    add_menu_entry(views, QStringLiteral("1+7"), menu::new_view_grid, index, QVariant::fromValue(one_plus_seven));
    auto* templates = new QMenu(tr("Из шаблона"), parent);
    for (const auto& saved : settings_source->user_settings().views.templates)
        add_menu_entry(templates, saved.name, menu::new_view_grid, index, QVariant::fromValue(saved.grid));
    if (!templates->isEmpty()) {
        views->addSeparator();
        views->addMenu(templates);
    }
    return views;
}

void MainWindow::add_monitor_menus(QMenu* to, const QModelIndex& index, bool allow_fullscreen)
{
    const QList<settings::structures::monitor> monitors = displays::manager::instance()->monitors();
    if (monitors.isEmpty())
        return;
    to->addSeparator();
    for (const settings::structures::monitor& monitor : monitors) {
        QMenu* sub = to->addMenu(tr("Монитор %1").arg(monitor.screen_index + 1));
        const auto target = [&monitor](int placement) {
            return QVariant::fromValue(monitor_target{monitor.screen_index, placement});
        };
        add_menu_entry(sub, tr("Плавающее окно"), menu::send_to_monitor, index, target(0));
        add_menu_entry(sub, tr("Развернутое"), menu::send_to_monitor, index, target(1));
        if (allow_fullscreen)
            add_menu_entry(sub, tr("Полный экран"), menu::send_to_monitor, index, target(2));
    }
}

void MainWindow::add_send_to(QMenu* to, const QString& title, const QModelIndex& index, menu action,
                             bool allow_monitors, bool allow_fullscreen)
{
    QMenu* sub = to->addMenu(title);
    add_menu_entry(sub, tr("Плавающее окно"), action, index);
    if (allow_monitors)
        add_monitor_menus(sub, index, allow_fullscreen);
}

void MainWindow::add_group_targets(QMenu* to, const QString& title, bool views, bool admin, menu action,
                                   const QModelIndex& index)
{
    const sidenav_model::record_list groups = views ? nav_model->view_group_records(admin ? 0 : 2)
                                                    : nav_model->map_group_records();
    if (groups.isEmpty())
        return;
    std::function<void(QMenu*, const sidenav_model::record_list&)> fill = [&](QMenu* into,
                                                                             const sidenav_model::record_list& list) {
        for (const sidenav_model::record& r : list) {
            if (r.children.isEmpty())
                add_menu_entry(into, r.name, action, index, QVariant::fromValue(r.tag));
            else
                fill(into->addMenu(r.name), r.children);
        }
    };
    fill(to->addMenu(title), groups);
}

void MainWindow::add_view_targets(QMenu* to, bool admin, const QModelIndex& index)
{
    const sidenav_model::record_list views = nav_model->view_records(admin ? 0 : 2);
    if (views.isEmpty())
        return;
    // A folder without views offers nothing and is left out.
    std::function<bool(QMenu*, const sidenav_model::record_list&)> fill =
        [&](QMenu* into, const sidenav_model::record_list& list) {
            bool any = false;
            for (const sidenav_model::record& r : list) {
                if (r.tag.is_view()) {
                    add_menu_entry(into, r.name, menu::add_to_view, index, QVariant::fromValue(r.tag));
                    any = true;
                } else if (!r.children.isEmpty()) {
                    auto* sub = new QMenu(r.name, into);
                    if (fill(sub, r.children)) {
                        into->addMenu(sub);
                        any = true;
                    } else {
                        delete sub;
                    }
                }
            }
            return any;
        };
    auto* sub = new QMenu(tr("Добавить в вид…"), to);
    if (fill(sub, views))
        to->addMenu(sub);
    else
        delete sub;
}

void MainWindow::hide_sidenav_preview()
{
    QEvent leave(QEvent::Leave);
    sidenav->leaveEvent(&leave);
}

void MainWindow::on_sidenav_context_menu(const QPoint& position)
{
    const QModelIndex index = nav_proxy->mapToSource(sidenav->indexAt(position));
    show_sidenav_context_menu(index, sidenav->viewport()->mapToGlobal(position));
}

void MainWindow::show_sidenav_context_menu(const QModelIndex& index, const QPoint& position)
{
    if (!index.isValid())
        return;
    const bool admin = is_admin();
    QMenu popup(this);
    QMenu* views_menu = new_view_menu(&popup, index);
    hide_sidenav_preview();

    const tag_compound tag = index.data(sidenav_model::tag_role).value<tag_compound>();
    const bool setup = views_setup;
    const bool target_ok = back_tag.is_valid() && (back_tag.is_private_view() || admin);
    const bool view_active = current_tag.is_view();
    const settings::app_settings app = settings_source->app_settings();
    const bool maps_on = app.features.maps;
    const auto add_to_views = [&](const QString& current_text, bool offer_current) {
        if (offer_current && target_ok)
            add_menu_entry(&popup, current_text, menu::add_to_current_view, index);
        add_view_targets(&popup, admin, index);
    };

    switch (tag.type) {
    case node_tag::alarm_monitor:
        add_menu_entry(&popup, tr("Настроить"), menu::configure_alarm_monitor, index);
        add_menu_entry(&popup, tr("Переименовать"), menu::rename, index);
        add_menu_entry(&popup, tr("Удалить"), menu::remove, index);
        add_send_to(&popup, tr("Отправить экран в…"), index, menu::open_floating, true, true);
        break;
    case node_tag::common_views:
    case node_tag::private_views:
        if (tag.type == node_tag::common_views && !admin)
            break;
        add_menu_entry(&popup, tr("Новая группа"), menu::new_group, index);
        popup.addMenu(views_menu);
        if (!setup)
            add_menu_entry(&popup, tr("Настройка видов"), menu::views_setup, index);
        break;
    case node_tag::common_views_dir:
    case node_tag::private_views_dir:
        if (tag.type == node_tag::common_views_dir && !admin)
            break;
        add_menu_entry(&popup, tr("Новая группа"), menu::new_group, index);
        popup.addMenu(views_menu);
        if (setup) {
            add_menu_entry(&popup, tr("Переименовать"), menu::rename, index);
            add_menu_entry(&popup, tr("Удалить"), menu::remove, index);
        }
        break;
    case node_tag::common_views_element:
    case node_tag::private_views_element:
        if (setup && (tag.type == node_tag::private_views_element || admin)) {
            add_group_targets(&popup, tr("Копировать вид в…"), true, admin, menu::copy_to_group, index);
            add_group_targets(&popup, tr("Переместить вид в…"), true, admin, menu::move_to_group, index);
            popup.addSeparator();
            add_menu_entry(&popup, tr("Очистить вид"), menu::clear_view, index);
            add_menu_entry(&popup, tr("Переименовать"), menu::rename, index);
            add_menu_entry(&popup, tr("Удалить"), menu::remove, index);
        }
        add_send_to(&popup, tr("Отправить вид в…"), index, menu::open_floating, true, true);
        break;
    case node_tag::cameras:
        add_menu_entry(&popup, tr("Дополнительные сервера"), menu::additional_servers, index);
        break;
    case node_tag::cameras_server: {
        if (setup)
            add_to_views(tr("Добавить камеры на текущий вид"), true);
        const db::server* server = db::servers::instance()->find(index.data(sidenav_model::data_role).toString());
        const bool server_page = server && server->api() && !server->api()->getUserInfo().server_settings_url.isEmpty();
        if (app.local_registrator || server_page)
            add_menu_entry(&popup, tr("Настроить сервер"), menu::server_setup, index);
        break;
    }
    case node_tag::cameras_dir:
        if (setup)
            add_to_views(tr("Добавить камеры на текущий вид"), true);
        break;
    case node_tag::cameras_element:
        if (setup)
            add_to_views(tr("Добавить камеру на текущий вид"), true);
        break;
    case node_tag::journal:
        if (!setup) {
            QMenu* sub = popup.addMenu(tr("Отправить журнал в…"));
            add_menu_entry(sub, tr("Плавающее окно"), menu::open_journal_floating, index);
            add_monitor_menus(sub, index, false);
        }
        break;
    case node_tag::tm_report:
        if (!setup)
            add_send_to(&popup, tr("Отправить отчёт в…"), index, menu::open_report_floating, false, false);
        break;
    case node_tag::guard_monitor:
        if (!setup)
            add_send_to(&popup, tr("Отправить управление зонами в…"), index, menu::open_floating, true, false);
        break;
    case node_tag::maps_and_plans:
    case node_tag::maps_and_plans_dir:
        if (!maps_on)
            break;
        add_menu_entry(&popup, tr("Новая группа"), menu::new_group, index);
        add_menu_entry(&popup, tr("Новая карта"), menu::new_map, index);
        if (tag.type == node_tag::maps_and_plans_dir && setup) {
            add_menu_entry(&popup, tr("Переименовать"), menu::rename, index);
            add_menu_entry(&popup, tr("Удалить"), menu::remove, index);
        }
        break;
    case node_tag::maps_and_plans_map:
        if (setup) {
            if (view_active && target_ok)
                add_to_views(tr("Добавить карту на текущий вид"), true);
            add_group_targets(&popup, tr("Копировать карту в…"), false, admin, menu::copy_to_group, index);
            add_group_targets(&popup, tr("Переместить карту в…"), false, admin, menu::move_to_group, index);
            popup.addSeparator();
            add_menu_entry(&popup, tr("Переименовать"), menu::rename, index);
            add_menu_entry(&popup, tr("Удалить"), menu::remove, index);
        }
        add_send_to(&popup, tr("Отправить карту в…"), index, menu::open_floating, true, false);
        break;
    case node_tag::maps_and_plans_plan:
        if (!setup)
            add_send_to(&popup, tr("Отправить план в…"), index, menu::open_floating, true, false);
        else if (view_active && target_ok)
            add_to_views(tr("Добавить план на текущий вид"), true);
        break;
    case node_tag::monitoring:
        if (!setup)
            add_send_to(&popup, tr("Отправить мониторинг в…"), index, menu::open_floating, true, true);
        break;
    case node_tag::quick_player_widget:
        if (setup && view_active && target_ok)
            add_menu_entry(&popup, tr("Добавить открытие камеры на текущий вид"), menu::add_to_current_view, index);
        break;
    default:
        return;
    }
    if (popup.isEmpty())
        return;
    if (QAction* chosen = widgets::dialog_runners::run_menu(&popup, position))
        onSideNavTreeMenuTriggered(chosen);
}
