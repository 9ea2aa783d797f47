// The grid's editing of its view (edit mode, drops, swaps, kind changes, the
// right-button selection, merging and splitting, the cell menu) and the owners'
// filling and clearing of cells in place.
#include "grid/VGridView.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/widgets.h"
#include "archive/VTimeline.h"
#include "common/camera/data.h"
#include "common/grid/data_struct.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridWidget.h"
#include "grid/VZoneControl.h"
#include "grid/menu_item.h"
#include "storage/controller.h"
#include "storage/map_info.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QStackedWidget>

using kind = common::grid::data_struct;

common::view::cell VGridView::empty_camera_cell()
{
    return common::view::cell(common::camera::ident(QString(), 0, common::camera::data(true)));
}

bool VGridView::set_view_cell(int slot, const common::view::cell& cell)
{
    if (slot < 0 || slot >= m_view.cells.size())
        return false;
    m_view.cells[slot] = cell;
    return true;
}

void VGridView::prepare_player(VGridPlayer* player, int alarm_mode)
{
    player->set_preview_enabled(use_previews);
    player->disable_fullscreen_button();
    player->set_alarm_monitor_mode(alarm_mode);
    apply_thread_factory(player);
}

void VGridView::set_edit_mode(bool on)
{
    edit_mode = on;
    for_each_cell(true, [on](VGridWidget* cell) { cell->set_edit_mode(on); });
    if (on && focus_mode)
        exit_focus_mode();
    grid_layout->setContentsMargins(on ? 3 : 0, on ? 3 : 0, on ? 3 : 0, on ? 3 : 0);
    setProperty("edit_mode", on);
    // The stack carries the mark too: the sheet's frame rule reads it there.
    stack->setProperty("edit_mode", on);
    utils::repolish(stack);
    // A frame takes a new width only on a style change.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(stack, &changed);
    update_timeline_visibility();
}

bool VGridView::may_edit_view() const
{
    if (tag.is_private_view())
        return true;
    return db::servers::instance()->main_account_admin();
}

VGridWidget* VGridView::cell_of_type(int type, VGridWidget* cell)
{
    return cell->type() == type ? cell : replace_with(type, cell);
}

void VGridView::handle_dropped_entry(VGridWidget* cell, const storage::entry& entry)
{
    const QString function = QStringLiteral("handle_dropped_entry");
    if (!may_edit_view()) {
        debug(function, QStringLiteral("Ignoring dropping data on private view without permissions"));
        return;
    }
    if (!cell)
        return;
    const storage::entry_key& key = entry.key;
    debug(function, QStringLiteral("Dropped %1").arg(key.to_display_string()));
    switch (key.type) {
    case storage::camera: {
        cell->prepare_close();
        VGridWidget* target = cell_of_type(kind::player, cell);
        if (!target)
            return;
        const auto* options = dynamic_cast<const common::camera::data*>(entry.data.get());
        const common::camera::ident camera(key.server, static_cast<uint>(key.id),
                                           options ? *options : common::camera::data(true));
        if (camera.is_valid()) {
            open_player(static_cast<VGridPlayer*>(target), camera, QDateTime(), true);
            timeline->set_cameras(m_view.cameras(false));
        }
        return;
    }
    case storage::map: {
        const storage::map_info map = storage::controller::instance()->get_map(key);
        cell->prepare_close();
        if (VGridWidget* target = cell_of_type(kind::map, cell)) {
            target->open(key, std::make_shared<VGridMap::map_data_struct>(map.bounds));
            set_view_cell(target->slot(), target->data());
        }
        emit view_data_changed(tag, m_view);
        return;
    }
    case storage::plan: {
        const common::schema plan = storage::controller::instance()->get_schema(key);
        cell->prepare_close();
        if (VGridWidget* target = cell_of_type(kind::plan, cell)) {
            target->open(key, std::make_shared<VGridPlan::plan_data_struct>(plan.name, plan.url));
            set_view_cell(target->slot(), target->data());
        }
        emit view_data_changed(tag, m_view);
        return;
    }
    case storage::quick_player: {
        cell->prepare_close();
        if (cell->type() == kind::quick_player)
            return;
        VGridWidget* target = replace_with(kind::quick_player, cell);
        if (!target)
            return;
        set_view_cell(target->slot(), common::view::cell::make_quick_player());
        emit view_data_changed(tag, m_view);
        return;
    }
    case storage::zone_control: {
        cell->prepare_close();
        VGridWidget* target = cell_of_type(kind::zone_control, cell);
        if (!target)
            return;
        target->open(key, nullptr);
        set_view_cell(target->slot(), target->data());
        emit view_data_changed(tag, m_view);
        return;
    }
    default: return;
    }
}

void VGridView::handle_replace_request(VGridWidget* target, uint source_slot)
{
    const QString function = QStringLiteral("handle_replace_request");
    if (!may_edit_view()) {
        debug(function, QStringLiteral("Ignoring dropping data on private view without permissions"));
        return;
    }
    VGridWidget* source = widget_at_slot(source_slot);
    if (target && source)
        swap_widgets(target, source);
    else if (target)
        warning(function, QStringLiteral("No replacement widget"));
    else
        warning(function, QStringLiteral("No current widget"));
}

void VGridView::swap_widgets(VGridWidget* a, VGridWidget* b)
{
    if (!a || !b || a == b)
        return;
    const int sa = a->slot();
    const int sb = b->slot();
    auto* placeholder = new QWidget;
    delete grid_layout->replaceWidget(a, placeholder);
    delete grid_layout->replaceWidget(b, a);
    a->set_slot(sb);
    update_cell_size(a);
    delete grid_layout->replaceWidget(placeholder, b);
    b->set_slot(sa);
    update_cell_size(b);
    placeholder->deleteLater();

    set_view_cell(a->slot(), a->data());
    set_view_cell(b->slot(), b->data());
    debug(QStringLiteral("swap_widgets"), QStringLiteral("Swapped %1 from %2 with %3 from %4")
                                              .arg(a->type_name())
                                              .arg(a->slot())
                                              .arg(b->type_name())
                                              .arg(b->slot()));
    emit view_data_changed(tag, m_view);
}

void VGridView::put_in_place(VGridWidget* old_cell, VGridWidget* new_cell)
{
    new_cell->set_slot(old_cell->slot());
    new_cell->set_edit_mode(edit_mode);
    delete grid_layout->replaceWidget(old_cell, new_cell);
    old_cell->hide();
    old_cell->deleteLater();
    connect_widget_signals(new_cell, static_cast<uint>(new_cell->slot()));
    update_cell_size(new_cell);
}

VGridWidget* VGridView::replace_with(int type, VGridWidget* cell)
{
    const QString function = QStringLiteral("replace_with");
    if (!cell) {
        error(function, QStringLiteral("No widget"));
        return nullptr;
    }
    VGridWidget* created = nullptr;
    switch (type) {
    case kind::map: created = new VGridMap(stack); break;
    case kind::plan: created = new VGridPlan(stack); break;
    case kind::player: {
        auto* player = new VGridPlayer(stack);
        prepare_player(player, alarm_monitor_mode);
        created = player;
        break;
    }
    case kind::quick_player: {
        auto* player = new VGridQuickPlayer(stack);
        prepare_player(player, 1);
        created = player;
        break;
    }
    case kind::zone_control: {
        auto* zone = new VZoneControl(stack);
        zone->set_grid_placement(true);
        created = zone;
        break;
    }
    default:
        error(function, QStringLiteral("Unhandled type, %1").arg(kind::type_name(type)));
        return nullptr;
    }
    put_in_place(cell, created);
    return created;
}

VGridWidget* VGridView::cell_at(const QPoint& point) const
{
    for (QObject* child : grid_page->children()) {
        auto* cell = qobject_cast<VGridWidget*>(child);
        if (cell && cell->isVisibleTo(grid_page) && cell->rect().contains(cell->mapFrom(this, point)))
            return cell;
    }
    return nullptr;
}

namespace {

// The cell's rectangle in the grid's coordinates.
QRect rect_in(const QWidget* grid, const QWidget* cell)
{
    return QRect(cell->mapTo(grid, QPoint(0, 0)), cell->size());
}

} // namespace

void VGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton || !edit_mode) {
        event->ignore();
        return;
    }
    band_origin = event->pos();
    if (!rubber_band)
        rubber_band = new QRubberBand(QRubberBand::Rectangle, this);
    rubber_band->setGeometry(QRect(band_origin, QSize()));
    rubber_band->show();
}

void VGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!rubber_band)
        return;
    if (!(event->buttons() & Qt::RightButton)) {
        event->ignore();
        return;
    }
    if (!edit_mode)
        return;
    const QRect r = QRect(band_origin, event->pos()).normalized();
    for_each_cell(false, [&](VGridWidget* cell) {
        const int position = m_view.grid.slot_of_cell(cell->slot());
        cell->set_overlay_marks(r.intersects(rect_in(this, cell)), m_view.grid.is_spanned(position));
    });
    rubber_band->setGeometry(r);
}

void VGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (rubber_band)
        rubber_band->hide();
    if (event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    if (cell_at(event->pos()))
        show_cell_menu(event->pos());
}

QList<int> VGridView::selected_cells() const
{
    QList<int> out;
    if (!rubber_band || rubber_band->geometry().isNull())
        return out;
    const QRect band = rubber_band->geometry();
    for_each_cell(false, [&](VGridWidget* cell) {
        if (band.intersects(rect_in(this, cell)))
            out.append(m_view.grid.slot_of_cell(cell->slot()));
    });
    return out;
}

void VGridView::show_cell_menu(const QPoint& point)
{
    if (!cell_menu) {
        cell_menu = new QMenu(this);
        connect(cell_menu, &QMenu::triggered, this, &VGridView::on_cell_menu_action);
        connect(cell_menu, &QMenu::aboutToHide, this, &VGridView::clear_merge_marks);
    }
    VGridWidget* cell = cell_at(point);
    cell_menu->clear();
    const QList<int> s = selected_cells();
    const int w = m_view.grid_size().width();
    if (edit_mode && s.size() >= 2 && w > 0) {
        const int first = s.first();
        const int last = s.last();
        const int r1 = first / w;
        const int r2 = last / w;
        const int c1 = first - r1 * w;
        const int c2 = last - r2 * w;
        const common::view::grid_config::span span(first, static_cast<quint64>(c2 - c1 + 1),
                                                   static_cast<quint64>(r2 - r1 + 1));
        QAction* merge = cell_menu->addAction(QStringLiteral("Объединить ячейки (%1)").arg(s.size()));
        if (m_view.cell_count() == span.width * span.height) {
            merge->setText(QStringLiteral("Нельзя объединять все ячейки"));
            merge->setEnabled(false);
        } else if (m_view.grid.any_spanned(s)) {
            merge->setText(QStringLiteral("Объединение невозможно"));
            merge->setEnabled(false);
        } else {
            merge->setData(QVariant::fromValue(common::menu_item(3, QVariant::fromValue(span))));
        }
    }
    const int clicked_position = cell ? m_view.grid.slot_of_cell(cell->slot()) : -1;
    if (edit_mode) {
        const bool clicked_spanned = cell && m_view.grid.is_spanned(clicked_position);
        const bool has_spans = !m_view.grid.spans.isEmpty();
        if ((has_spans && m_view.grid.any_spanned(s)) || clicked_spanned) {
            const QList<int> positions = s.isEmpty() && clicked_spanned ? QList<int>{clicked_position} : s;
            QAction* split = cell_menu->addAction(QStringLiteral("Разделить объединённые ячейки"));
            split->setData(QVariant::fromValue(common::menu_item(5, QVariant::fromValue(positions))));
        }
        if (has_spans) {
            QAction* split_all = cell_menu->addAction(QStringLiteral("Разделить все объединённые ячейки"));
            split_all->setData(QVariant::fromValue(common::menu_item(4)));
        }
    }
    if (cell && cell->type() == kind::quick_player)
        cell_menu->addSeparator();
    if (edit_mode && cell) {
        if (cell->type() == kind::player) {
            QAction* to_quick = cell_menu->addAction(QStringLiteral("Открытие камеры с карты/плана"));
            to_quick->setData(QVariant::fromValue(common::menu_item(7)));
        } else if (cell->type() == kind::quick_player) {
            QAction* to_player = cell_menu->addAction(QStringLiteral("Убрать открытие камеры с карты/плана"));
            to_player->setData(QVariant::fromValue(common::menu_item(6)));
        }
    }
    if (cell)
        cell->fill_context_menu(cell_menu, tag.is_view());
    if (cell_menu->isEmpty())
        return;
    cell_menu->setProperty("widget", QVariant::fromValue(cell));
    cell_menu->popup(mapToGlobal(point));
}

void VGridView::on_cell_menu_action(QAction* action)
{
    auto* cell = cell_menu ? cell_menu->property("widget").value<VGridWidget*>() : nullptr;
    common::menu_item item;
    if (action && action->data().canConvert<common::menu_item>())
        item = action->data().value<common::menu_item>();
    const auto hide_menu = [this] {
        if (cell_menu)
            cell_menu->hide();
    };
    // Merging and splitting act on the view; the other commands need the cell.
    if (!cell && item.id != 3 && item.id != 4 && item.id != 5) {
        hide_menu();
        return;
    }
    switch (item.id) {
    case 0:
    case 2:
        if (cell->type() == kind::player)
            cell->run_command(item);
        break;
    case 1: {
        const int slot = cell->slot();
        if (cell->type_in({kind::map, kind::plan, kind::quick_player, kind::zone_control}))
            replace_with(kind::player, cell);
        else if (cell->type() == kind::player)
            cell->run_command(item);
        set_view_cell(slot, empty_camera_cell());
        emit view_data_changed(tag, m_view);
        break;
    }
    case 3: {
        const auto span = item.argument.canConvert<common::view::grid_config::span>()
                              ? item.argument.value<common::view::grid_config::span>()
                              : common::view::grid_config::span();
        common::view v = m_view;
        v.grid.spans.append(span);
        if (v.grid.width == 0 || v.grid.height == 0) {
            const QSize size = v.grid_size();
            v.grid.width = static_cast<quint64>(size.width());
            v.grid.height = static_cast<quint64>(size.height());
        }
        const quint64 count = v.cell_count();
        const quint64 capacity = v.capacity();
        const int k = count > capacity ? static_cast<int>(count - capacity) : 0;
        for (int i = std::max(0, v.cells.size() - k); i < v.cells.size(); ++i)
            v.cells[i] = empty_camera_cell();
        hide_menu();
        emit view_data_changed(tag, v);
        reopen_edited(v);
        return;
    }
    case 4: {
        common::view v = m_view;
        v.clear_spans();
        hide_menu();
        emit view_data_changed(tag, v);
        reopen_edited(v);
        return;
    }
    case 5: {
        common::view v = m_view;
        for (int position : item.argument.value<QList<int>>()) {
            if (v.grid.is_spanned(position))
                v.remove_span(position);
        }
        hide_menu();
        emit view_data_changed(tag, v);
        reopen_edited(v);
        return;
    }
    case 6: {
        cell->prepare_close();
        VGridWidget* created = replace_with(kind::player, cell);
        if (created)
            set_view_cell(created->slot(), empty_camera_cell());
        emit view_data_changed(tag, m_view);
        break;
    }
    case 7: {
        cell->prepare_close();
        auto* quick = new VGridQuickPlayer(stack);
        prepare_player(quick, 1);
        put_in_place(cell, quick);
        set_view_cell(quick->slot(), common::view::cell::make_quick_player());
        emit view_data_changed(tag, m_view);
        break;
    }
    case 8: cell->reset(); break;
    default: break;
    }
    hide_menu();
}

void VGridView::reopen_edited(const common::view& edited)
{
    run_serialised([this, edited] { open_view_locked(tag, edited, start_time, true); });
}

void VGridView::clear_merge_marks()
{
    for_each_cell(false, [](VGridWidget* cell) { cell->set_overlay_marks(false, false); });
}

void VGridView::set_slot_camera(uint slot, const common::camera::ident& camera, const QDateTime& time)
{
    if (static_cast<int>(slot) >= grid_layout->count())
        return;
    auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(static_cast<int>(slot))->widget());
    if (!cell || cell->type() != kind::player)
        return;
    auto* player = static_cast<VGridPlayer*>(cell);
    if (camera.is_valid()) {
        open_player(player, camera, time, true);
        return;
    }
    if (!player->camera().is_valid())
        return;
    clear_slot(slot);
}

void VGridView::clear_slot(uint slot)
{
    VGridWidget* cell = widget_at_slot(slot);
    if (!cell || cell->type() != kind::player || !static_cast<VGridPlayer*>(cell)->camera().is_valid())
        return;
    cell->reset();
    set_view_cell(static_cast<int>(slot), empty_camera_cell());
    emit view_data_changed(tag, m_view);
}

int VGridView::add_cameras(const common::camera::ident_list& cameras)
{
    if (!grid_layout || cameras.isEmpty())
        return 0;
    int i = 0;
    for (int index = 0; index < grid_layout->count() && i < cameras.size(); ++index) {
        auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(index)->widget());
        if (!cell || cell->type() != kind::player)
            continue;
        auto* player = static_cast<VGridPlayer*>(cell);
        if (player->camera().is_valid())
            continue;
        open_player(player, cameras.at(i), QDateTime(), true);
        ++i;
    }
    timeline->set_cameras(m_view.cameras(false));
    return i;
}

int VGridView::add_entries(const QList<storage::entry_key>& keys)
{
    if (!grid_layout || keys.isEmpty())
        return 0;
    int i = 0;
    for (int index = 0; index < grid_layout->count() && i < keys.size(); ++index) {
        auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(index)->widget());
        if (!cell || cell->type() != kind::player || static_cast<VGridPlayer*>(cell)->camera().is_valid())
            continue;
        const storage::entry_key& key = keys.at(i);
        int new_type = 0;
        std::shared_ptr<common::grid::data_struct> data;
        switch (key.type) {
        case storage::map:
            new_type = kind::map;
            data = std::make_shared<VGridMap::map_data_struct>(storage::controller::instance()->get_map(key).bounds);
            break;
        case storage::plan: {
            new_type = kind::plan;
            const common::schema plan = storage::controller::instance()->get_schema(key);
            data = std::make_shared<VGridPlan::plan_data_struct>(plan.name, plan.url);
            break;
        }
        case storage::quick_player: new_type = kind::quick_player; break;
        default: break;
        }
        if (new_type != 0) {
            cell->prepare_close();
            VGridWidget* created = replace_with(new_type, cell);
            if (!created)
                break;
            if (data)
                created->open(key, data);
            set_view_cell(created->slot(), created->data());
        }
        ++i;
    }
    emit view_data_changed(tag, m_view);
    return i;
}

void VGridView::reset_players_without_server()
{
    const QStringList servers = db::servers::instance()->idents();
    for_each_cell(true, [&](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (!player)
            return;
        const QString server = player->camera().server;
        if (!server.isEmpty() && !servers.contains(server))
            player->reset();
    });
}

void VGridView::deinit_all(const QString& text)
{
    for_each_cell(true, [&](VGridWidget* cell) {
        cell->prepare_close();
        if (cell->type() != kind::player)
            return;
        auto* player = static_cast<VGridPlayer*>(cell);
        player->deinit();
        if (!text.isEmpty())
            player->set_picture_text(text);
    });
}
