// What the user does with the journal's rows: plays an event in the grid, edits or
// deletes a bookmark, exports the table.
#include "events/VEvents.h"

#include "api/client.h"
#include "api/user_info.h"
#include "archive/archive_bookmarks.h"
#include "common/view.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEventsView.h"
#include "events/events_csv.h"
#include "events/events_proxy.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QMenu>

namespace {

enum menu_action : uint { action_delete = 1, action_edit = 2 };

// An event's time is the server's wall clock; ours differs by the zone and the clock offset.
QDateTime event_moment(db::server* server, const QDateTime& time)
{
    return time.addSecs(-qint64(server->server_time().offsetFromUtc()) + server->api()->getTimeOffset());
}

} // namespace

QMessageBox::StandardButton VEvents::run_box(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    return widgets::dialog_runners::run_message(this, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void VEvents::play_in_grid(const common::camera::ident& camera, const QDateTime& moment, const QString& title)
{
    preview_made = true;
    grid->open_view(sidenav_tags::tag_compound(), common::view::from_camera(camera),
                    moment.addSecs(-open_lead_s));
    grid->grid()->set_events_button_visible(false);
    grid->set_title(title);
}

void VEvents::on_events_clicked(const QModelIndex& index)
{
    const QModelIndex source = proxy->mapToSource(index);
    if (!source.isValid())
        return;
    const auto id = source.data(models::events::ident_role).value<db::events::ident>();
    const models::events::record row = model->record_of(id);
    db::server* server = db::servers::instance()->find(id);
    if (!server || !server->api())
        return;
    play_in_grid(common::camera::ident(id.server, uint(row.camera.toInt())),
                 server->to_server_time(event_moment(server, row.time)), row.camera_name);
}

void VEvents::open_event(const db::events::ident& id, db::events::event_ptr known)
{
    const bool given = known && known->server == id.server && known->id == id.id;
    const db::events::event_ptr event = given ? std::move(known) : db::events::manager::instance()->cached_event(id);
    if (!event) {
        const QString text = settings::manager::instance()->extended_debug()
            ? QStringLiteral("Событие %1 не найдено").arg(id.id)
            : QStringLiteral("Событие не найдено");
        run_box(QMessageBox::Warning, QStringLiteral("Событие"), text);
        return;
    }
    if (!model->contains(id))
        add_event_record(event);
    const QModelIndex row = proxy->mapFromSource(model->index_of(id));
    if (row.isValid()) {
        // The selection opens the row in the grid; the event as cached is opened below.
        view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    db::server* server = db::servers::instance()->find(id);
    if (!server || !server->api())
        return;
    play_in_grid(event->camera, event_moment(server, event->time), camera_name_of(event->camera));
}

void VEvents::display_menu(const db::events::ident& id, const QPoint& global_pos)
{
    const QString function = QStringLiteral("display_menu");
    const models::events::record row = model->record_of(id);
    if (row.ident.id == 0) {
        warning(function, QStringLiteral("Record %1 not found").arg(id.to_string(true)));
        return;
    }
    db::server* server = db::servers::instance()->find(id);
    if (!server || !server->api()) {
        warning(function, QStringLiteral("Record %1 server not found").arg(id.to_string(true)));
        return;
    }
    const api::user_info user = server->api()->getUserInfo();
    if (!user.bookmarks_enabled)
        return;
    const bool may_edit = user.account_admin || (row.author != 0 && row.author == server->api()->getUserID());
    QMenu menu(view);
    if (row.subject == models::events::bookmark_subject && may_edit) {
        menu.addAction(QStringLiteral("Редактировать"))->setData(uint(action_edit));
        menu.addAction(QStringLiteral("Удалить"))->setData(uint(action_delete));
    }
    if (menu.actions().isEmpty())
        return;
    QAction* chosen = widgets::dialog_runners::run_menu(&menu, global_pos);
    if (chosen)
        handle_menu_for(chosen->data().toUInt(), id);
}

void VEvents::handle_menu_for(uint action, const db::events::ident& id)
{
    const QString function = QStringLiteral("handle_menu_for");
    if (action == action_delete) {
        if (archive::delete_bookmark_dialog(id, this) && model->contains(id) && !model->remove_record(id)) {
            run_box(QMessageBox::Warning, QStringLiteral("Ошибка удаления"),
                    QStringLiteral("Внутренняя ошибка удаления 3\nВызовите панель журнала заново"));
            warning(function, QStringLiteral("Failed to remove record %1 from model").arg(id.to_string(true)));
        }
    } else if (action == action_edit) {
        const archive::bookmark_edit_result result = archive::edit_bookmark_dialog(id, this);
        if (result.ok && !model->set_description(id, result.comment)) {
            warning(function, QStringLiteral("Failed to update record %1 in model").arg(id.to_string(true)));
            run_box(QMessageBox::Warning, QStringLiteral("Ошибка редактирования"),
                    QStringLiteral("Внутренняя ошибка редактирования 5"));
        }
    }
}

void VEvents::on_export_btn_clicked()
{
    const QString caption = QStringLiteral("Экспорт данных");
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString path = widgets::dialog_runners::run_save_path(this, caption, QString(), csv);
    if (path.isEmpty())
        return;
    // Written whole or not at all: an older file stays as it was on failure. The
    // last flush is checked here: a commit takes a short final flush for success.
    QSaveFile file(path);
    const QByteArray bytes = events_csv::document(*proxy);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        warning(QStringLiteral("on_export_btn_clicked"),
                QStringLiteral("Export to \"%1\" failed: %2").arg(path, reason));
        run_box(QMessageBox::Warning, caption,
                QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
    }
}
