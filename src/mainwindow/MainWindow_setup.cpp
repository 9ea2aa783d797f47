// The views setup mode: the tree unlocked for renaming, dragging and dropping, the
// save and cancel bar, the question about unsaved changes, and storing views and
// maps locally and on the server; the main grid's changes of the shown view.
#include "mainwindow/MainWindow.h"

#include "common/application.h"
#include "db/servers.h"
#include "grid/VGrid.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "settings_ui/store_failure_text.h"
#include "widgets/dialog_runners.h"

#include <QtWidgets/QPushButton>

#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const tag_compound quick_player_tag(node_tag::quick_player_widget, 0);

} // namespace

void MainWindow::apply_setup_switches(bool on)
{
    common::application::instance()->set_edit_mode(on);
    grid->set_edit_mode(on);
    views_setup = on;
    sidenav->set_setup_mode(on);
    sidenav->setDragEnabled(on);
    sidenav->setAcceptDrops(on);
    sidenav->setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    sidenav_bottom_panel->setVisible(on);
    // No tooltips while setting up; the quick player shows only then.
    nav_model->set_tooltips_enabled(!on);
    nav_model->set_current(on ? back_tag : tag_compound());
    nav_proxy->set_hidden(quick_player_tag, !on);
}

void MainWindow::set_views_setup_mode(bool on)
{
    if (on)
        setup_servers = db::servers::instance()->idents();
    apply_setup_switches(on);
    if (!on)
        return;
    if (back_tag.is_view_or_map() && nav_model->contains(back_tag)) {
        activate_tag(back_tag);
        return;
    }
    const sidenav_model::record_list maps = nav_model->map_element_records();
    const sidenav_model::record_list views = nav_model->view_records(0);
    // The first view or map itself, not a folder of them.
    const std::function<tag_compound(const sidenav_model::record_list&)> first_element =
        [&first_element](const sidenav_model::record_list& records) {
            for (const sidenav_model::record& r : records) {
                if (r.tag.is_view_or_map())
                    return r.tag;
                const tag_compound inner = first_element(r.children);
                if (inner.is_valid())
                    return inner;
            }
            return tag_compound();
        };
    const tag_compound first_view = first_element(views);
    const tag_compound first_map = first_element(maps);
    if (first_view.is_valid())
        activate_tag(first_view);
    else if (first_map.is_valid())
        activate_tag(first_map);
    else
        show_empty_page();
}

void MainWindow::on_views_setup_finished(bool confirmed)
{
    finish_views_setup(confirmed, true);
}

void MainWindow::finish_views_setup(bool save, bool reopen)
{
    if (!save && nav_model->has_changes()) {
        const QMessageBox::StandardButton answer = widgets::dialog_runners::run_message(
            this, QMessageBox::Question, QStringLiteral("Настройки изменены"),
            QStringLiteral("Настройки видов были изменены. Сохранить изменения?"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::NoButton);
        save = answer == QMessageBox::Yes;
    }
    apply_setup_switches(false);

    if (save) {
        nav_model->end_edit();
        save_maps(false);
        save_views(false);
        save_cloud_data();
        if (back_tag.is_valid())
            select_tag(back_tag);
        // The shown view, now stored, is the one to reopen (a new one was not
        // remembered while it was only in the tree).
        if (back_tag.is_view_or_map() && nav_model->contains(back_tag)
            && settings_source->selected_view() != back_tag && is_stored_element(back_tag))
            settings_source->set_selected_view(back_tag);
        return;
    }

    nav_model->restore_snapshot();
    // What was stored meanwhile outlives the discarded tree: the alarm screens, and
    // the cameras of servers added or removed.
    load_alarm_monitors();
    if (db::servers::instance()->idents() != setup_servers) {
        nav_model->clear_cameras();
        server_tags.clear();
        load_cameras();
    }
    if (reopen && back_tag.is_valid()) {
        const QModelIndex index = nav_model->index_of(back_tag);
        if (index.isValid())
            open_in_main_grid(back_tag, index.data(sidenav_model::data_role).value<common::view>());
        else
            show_empty_page();
    }
    if (back_tag.is_valid())
        reveal_tag(back_tag);
    if (current_tag.is_valid())
        reveal_tag(current_tag);
    if (db::servers::instance()->list().size() == 1)
        sidenav->expandRecursively(proxy_index_of(tag_compound(node_tag::cameras, 0)), 1);
}

void MainWindow::save_maps(bool to_server)
{
    try {
        settings_source->set_maps(nav_model->map_element_records());
    } catch (const std::invalid_argument& e) {
        error(QStringLiteral("save_maps"), QString::fromUtf8(e.what()));
    }
    settings_source->save_all();
    if (to_server)
        save_cloud_data();
}

std::optional<settings::user_settings> MainWindow::settings_with_tree_views()
{
    settings::user_settings next = settings_source->user_settings().deep_copy();
    try {
        next.views.set_list(1, nav_model->view_records(1));
        next.views.set_list(2, nav_model->view_records(2));
    } catch (const std::invalid_argument& e) {
        error(QStringLiteral("save_views"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    return next;
}

void MainWindow::save_views(bool to_server)
{
    const std::optional<settings::user_settings> next = settings_with_tree_views();
    if (!next)
        return;
    if (!settings_source->set_user_settings(settings_source->current_account(), *next)) {
        // The tree keeps what the user made, and the server copy gets it; the next
        // change of the views tries the file again.
        unstored_views = next->views.write();
        error(QStringLiteral("save_views"),
              QStringLiteral("The views are not saved to %1").arg(settings_source->user_file_path()));
        widgets::dialog_runners::run_message(
            this, QMessageBox::Critical, QStringLiteral("Сохранение настроек"),
            QStringLiteral("Не удалось сохранить настройки в файл \"%1\": %2.\n\nИзменённые виды остаются в списке, "
                           "но в файле их нет. Исправьте причину: следующее изменение видов сохранит их.")
                .arg(settings_source->user_file_path(),
                     settings::ui::store_failure_text(settings_source->last_user_file_failure())),
            QMessageBox::Ok, QMessageBox::NoButton);
        if (to_server)
            save_cloud_data();
        return;
    }
    unstored_views = QJsonObject();
    settings_source->save_all();
    if (to_server)
        save_cloud_data();
}

bool MainWindow::settle_unstored_views(bool allow_cancel)
{
    if (unstored_views.isEmpty())
        return true;
    // One more try: the cause (a full disk, a read-only file) may be gone by now.
    const std::optional<settings::user_settings> next = settings_with_tree_views();
    if (next && settings_source->set_user_settings(settings_source->current_account(), *next)) {
        unstored_views = QJsonObject();
        info(QStringLiteral("settle_unstored_views"),
             QStringLiteral("The views are saved to %1").arg(settings_source->user_file_path()));
        return true;
    }
    warning(QStringLiteral("settle_unstored_views"),
            QStringLiteral("The views are still not saved to %1").arg(settings_source->user_file_path()));
    if (unattended_exit) {
        warning(QStringLiteral("settle_unstored_views"), QStringLiteral("Closing without the unsaved views"));
        return true;
    }
    QString text = QStringLiteral("Изменённые виды не удалось сохранить в файл \"%1\": %2.\n\n"
                                  "После закрытия они будут потеряны.")
                       .arg(settings_source->user_file_path(),
                            settings::ui::store_failure_text(settings_source->last_user_file_failure()));
    if (allow_cancel)
        text += QStringLiteral(" Нажмите «Отмена», чтобы остаться в программе: когда причина будет исправлена, "
                               "виды сохранятся при следующем изменении или при закрытии.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Сохранение настроек"), text,
                    allow_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Закрыть"));
    if (allow_cancel) {
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
        box.setDefaultButton(QMessageBox::Cancel);
    }
    if (widgets::dialog_runners::run_box(&box) == QMessageBox::Ok || !allow_cancel) {
        warning(QStringLiteral("settle_unstored_views"), QStringLiteral("Closing without the unsaved views"));
        return true;
    }
    return false;
}

void MainWindow::p_players_view_data_changed(tag_compound tag, common::view view)
{
    // A camera opened alone has no stored view: its element keeps its camera.
    if (!tag.is_view_or_map())
        return;
    const QModelIndex index = nav_model->index_of(tag);
    if (!index.isValid())
        return;
    // The grid does not know the stored name.
    view.name = index.data(sidenav_model::data_role).value<common::view>().name;
    nav_model->setData(index, QVariant::fromValue(view), sidenav_model::data_role);
    nav_model->setData(index, sidenav_model::make_icon(view.grid_icon(), true), Qt::DecorationRole);
    if (views_setup)
        return;
    if (tag.is_map_or_plan_node())
        save_maps(true);
    else if (tag.is_view_tree_node())
        save_views(true);
}

void MainWindow::on_map_bounds_changed(QString bounds)
{
    if (!views_setup)
        return;
    const QModelIndex index = nav_model->index_of(back_tag);
    if (!index.isValid())
        return;
    common::view view = index.data(sidenav_model::data_role).value<common::view>();
    view.bounds = bounds;
    nav_model->setData(index, QVariant::fromValue(view), sidenav_model::data_role);
    const tag_compound tag = index.data(sidenav_model::tag_role).value<tag_compound>();
    storage::controller::instance()->add_maps(
        {storage::map_info{storage::entry_key(QString(), storage::map, tag.id), bounds, view.name}}, true);
}
