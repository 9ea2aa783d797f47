// The buttons at the right of tree rows, and the names typed into the tree's name
// editor.
#include "mainwindow/MainWindow.h"

#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "widgets/dialog_runners.h"

#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

} // namespace

void MainWindow::p_sidenav_element_button(const QModelIndex& index, VSideNav::btn_type type)
{
    if (!index.isValid())
        return;
    const QModelIndex source = nav_proxy->mapToSource(index);
    const tag_compound tag = source.data(sidenav_model::tag_role).value<tag_compound>();
    // Buttons that act at once.
    switch (type) {
    case VSideNav::add_alarm_monitor: add_alarm_monitor(); return;
    case VSideNav::edit_view: show_sidenav_context_menu(source, QCursor::pos()); return;
    case VSideNav::manage_servers: onButtonAddServerClicked(); return;
    case VSideNav::server_setup: open_server_setup(source.data(sidenav_model::data_role).toString()); return;
    case VSideNav::views_setup: start_views_setup(); return;
    default: break;
    }
    // Buttons that offer a menu.
    QMenu popup(this);
    switch (type) {
    case VSideNav::add_map:
        if (!settings_source->app_settings().features.maps)
            return;
        hide_sidenav_preview();
        if (tag.type == node_tag::maps_and_plans || tag.type == node_tag::maps_and_plans_dir) {
            add_menu_entry(&popup, tr("Новая группа"), menu::new_group, source);
            add_menu_entry(&popup, tr("Новая карта"), menu::new_map, source);
        }
        break;
    case VSideNav::add_view: {
        hide_sidenav_preview();
        QMenu* views = new_view_menu(&popup, source);
        if (tag.is_view_tree_node() && !tag.is_view()) {
            add_menu_entry(&popup, tr("Новая группа"), menu::new_group, source);
            popup.addMenu(views);
        }
        break;
    }
    case VSideNav::edit_alarm_monitor:
        add_menu_entry(&popup, tr("Настроить"), menu::configure_alarm_monitor, source);
        add_menu_entry(&popup, tr("Переименовать"), menu::rename, source);
        add_menu_entry(&popup, tr("Удалить"), menu::remove, source);
        add_send_to(&popup, tr("Отправить экран в…"), source, menu::open_floating, true, true);
        break;
    default:
        return;
    }
    if (popup.isEmpty())
        return;
    if (QAction* chosen = widgets::dialog_runners::run_menu(&popup, QCursor::pos()))
        onSideNavTreeMenuTriggered(chosen);
}

void MainWindow::add_alarm_monitor()
{
    const QString function = QStringLiteral("add_alarm_monitor");
    settings::user_settings next = settings_source->user_settings().deep_copy();
    tag_compound tag;
    try {
        batch_tags.clear();
        // An id the stored screens hold already would give two screens one id.
        for (int draw = 0; draw < max_random_draws && !tag.is_valid(); ++draw) {
            const tag_compound drawn = fresh_tag(node_tag::alarm_monitor);
            if (next.alarm_monitor_index(int(drawn.id)) < 0)
                tag = drawn;
        }
        batch_tags.clear();
        if (!tag.is_valid()) {
            error(function, QStringLiteral("No free id for a new alarm screen"));
            return;
        }
        nav_model->add_alarm_monitors({sidenav_model::record{tag, tr("Новый тревожный экран"), QIcon(), QVariant(), {}}});
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(function, QString::fromUtf8(e.what()));
        return;
    }
    const QModelIndex shown = proxy_index_of(tag);
    sidenav->expand(shown.parent());
    sidenav->setCurrentIndex(shown);
    onSideNavClicked(shown);
    sidenav->edit_new_element(shown);

    common::alarm_monitor monitor;
    monitor.id = int(tag.id);
    monitor.name = tr("Новый тревожный экран");
    next.alarm_monitors.append(monitor);
    settings_source->set_user_settings(settings_source->current_account(), next);
    settings_source->save_all();
}

void MainWindow::p_sidenav_element_named(const QModelIndex& index, bool is_new)
{
    const QModelIndex source = nav_proxy->mapToSource(index);
    const tag_compound tag = source.data(sidenav_model::tag_role).value<tag_compound>();
    if (!tag.is_valid())
        return;
    const QString name = source.data(Qt::DisplayRole).toString();

    if (tag.type == node_tag::alarm_monitor) {
        settings::user_settings next = settings_source->user_settings().deep_copy();
        const int position = next.alarm_monitor_index(int(tag.id));
        if (position < 0)
            return;
        next.alarm_monitors[position].name = name;
        settings_source->set_user_settings(settings_source->current_account(), next);
        settings_source->save_all();
        if (is_new) {
            select_tag(tag);
            const QModelIndex shown = proxy_index_of(tag);
            if (shown.isValid())
                onSideNavClicked(shown);
        }
        return;
    }

    if (tag.is_view_or_map()) {
        common::view view = source.data(sidenav_model::data_role).value<common::view>();
        view.name = name;
        nav_model->setData(source, QVariant::fromValue(view), sidenav_model::data_role);
        if (tag == back_tag)
            top_panel->setSectionName(name);
    }

    if (tag.is_group() && is_new) {
        if (views_setup)
            return;
        if (tag.is_map_or_plan_node())
            save_maps(true);
        else if (tag.is_view_tree_node())
            save_views(true);
        return;
    }
    // A renaming joins the views setup, to be kept or discarded with the rest.
    if (!views_setup)
        start_views_setup();
}
