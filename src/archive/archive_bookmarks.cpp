#include "archive/archive_bookmarks.h"

#include "api/client.h"
#include "api/exceptions.h"
#include "api/user_info.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "core/utils/text_format.h"
#include "archive/VArchiveBookmarkDialog.h"
#include "db/events/event.h"
#include "db/events/ident.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

namespace archive {

namespace {

const QString source = QStringLiteral("UI");

void log_debug(const QString& function, const QString& message)
{
    logs::journal::instance()->debug(logs::category::core, source, function, message, logs::flag::merge);
}

void log_warning(const QString& function, const QString& message)
{
    logs::journal::instance()->warning(logs::category::core, source, function, message, logs::flag::merge);
}

void log_error(const QString& function, const QString& message)
{
    logs::journal::instance()->error(logs::category::core, source, function, message, logs::flag::merge);
}

// The text may end with the server's error text: shown as written.
void warn(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The failures of delete and edit with several causes, shown by their code.
enum class delete_error : int {
    no_server = 1,
    execution = 2,
    other = 3,
};

enum class edit_error : int {
    no_server = 1,
    not_found = 2,
    not_a_bookmark = 3,
    save_failed = 4,
    not_author = 5,
};

void report_delete(QWidget* parent, delete_error code, const QString& message, const QString& detail = QString())
{
    log_warning(QStringLiteral("delete_bookmark_dialog"), message);
    QString text = QStringLiteral("Внутренняя ошибка удаления %1").arg(int(code));
    if (!detail.isEmpty())
        text += QStringLiteral("\n") + detail;
    warn(parent, QStringLiteral("Ошибка удаления"), text);
}

bookmark_edit_result report_edit(QWidget* parent, edit_error code, const QString& message)
{
    log_warning(QStringLiteral("edit_bookmark_dialog"), message);
    warn(parent, QStringLiteral("Ошибка редактирования"),
         QStringLiteral("Внутренняя ошибка редактирования %1").arg(int(code)));
    return {};
}

} // namespace

void add_bookmark_dialog(const common::camera::ident& camera, const QDateTime& time, QWidget* parent)
{
    const QString function = QStringLiteral("add_bookmark_dialog");
    const QPointer<QWidget> owner(parent);
    const QString camera_text = camera.to_string();
    const QString failure_title = QStringLiteral("Ошибка добавления закладки");
    const QString failure_text = QStringLiteral("Произошла ошибка при добавлении закладки видеоархива");

    // A window of its own, not tied to the caller's.
    VArchiveBookmarkDialog dialog(bookmark_data{camera, time, QString()}, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QDateTime when = dialog.date_time();
    const QString comment = dialog.comment();

    db::server* server = db::servers::instance()->find(camera);
    if (!server) {
        // No server for the camera (it may have gone while the window was open): the
        // bookmark is not saved, and the user is told so.
        log_warning(function, QStringLiteral("Server not found for \"%1\"").arg(camera_text));
        warn(owner.data(), failure_title, failure_text);
        return;
    }
    const QString at = utils::date_time_text(time, false, false);
    try {
        const quint64 id = server->api()->add_archive_bookmark(camera, when, comment);
        log_debug(function, QStringLiteral("Added bookmark with event ID %1 for \"%2\"").arg(id).arg(camera_text));
        db::events::manager::instance()->refresh_camera_events(camera, when.addSecs(-5), when.addSecs(5));
    } catch (const api::operation_exception& e) {
        const QString text = QString::fromUtf8(e.what());
        log_error(function, QStringLiteral("Failed to add bookmark at %1 for \"%2\": %3").arg(at, camera_text, text));
        warn(owner.data(), failure_title, text.isEmpty() ? failure_text : failure_text + QStringLiteral(".\n") + text);
    } catch (...) {
        log_error(function, QStringLiteral("Failed to add bookmark at %1 for \"%2\"").arg(at, camera_text));
        warn(owner.data(), failure_title, failure_text);
    }
}

bool delete_bookmark_dialog(const db::events::ident& id, QWidget* parent)
{
    const QString function = QStringLiteral("delete_bookmark_dialog");
    const QPointer<QWidget> owner(parent);
    const QString record = id.to_string();
    if (QMessageBox::question(parent, QStringLiteral("Удаление закладки"),
                              QStringLiteral("Действительно удалить закладку видеоархива?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    db::server* server = db::servers::instance()->find(id);
    if (!server) {
        report_delete(owner.data(), delete_error::no_server,
                      QStringLiteral("Failed to remove record %1: no server").arg(record));
        return false;
    }
    try {
        server->api()->delete_archive_bookmark(id.id);
    } catch (const api::operation_exception& e) {
        const QString text = QString::fromUtf8(e.what());
        log_warning(function,
                    QStringLiteral("Operation exception while trying to remove record %1 from server: %2")
                        .arg(record, text));
        warn(owner.data(), QStringLiteral("Ошибка удаления"), text);
        return false;
    } catch (const api::execution_exception& e) {
        report_delete(owner.data(), delete_error::execution,
                      QStringLiteral("Execution exception while trying to remove record %1 from server").arg(record),
                      QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        report_delete(owner.data(), delete_error::other,
                      QStringLiteral("Exception while trying to remove record %1 from server").arg(record));
        return false;
    }
    db::events::manager::instance()->notify_event_deleted(id);
    return true;
}

bookmark_edit_result edit_bookmark_dialog(const db::events::ident& id, QWidget* parent)
{
    const QString function = QStringLiteral("edit_bookmark_dialog");
    const QPointer<QWidget> owner(parent);
    const QString record = id.to_string();
    db::server* server = db::servers::instance()->find(id);
    if (!server)
        return report_edit(owner.data(), edit_error::no_server,
                           QStringLiteral("Failed to edit record %1: no server").arg(record));
    const db::events::event_ptr event = server->api()->event(id);
    if (!event)
        return report_edit(owner.data(), edit_error::not_found,
                           QStringLiteral("Failed to fetch record %1 from server").arg(record));
    const auto bookmark = std::dynamic_pointer_cast<db::events::event_archive_bookmark>(event);
    if (!bookmark)
        return report_edit(owner.data(), edit_error::not_a_bookmark,
                           QStringLiteral("Failed convert record %1 event to bookmark event").arg(record));
    const int author = bookmark->user_id();
    if (!server->api()->getUserInfo().account_admin && !(author != 0 && author == server->api()->getUserID()))
        return report_edit(owner.data(), edit_error::not_author,
                           QStringLiteral("Access denied to edit record %1: another author").arg(record));

    VArchiveBookmarkDialog dialog(bookmark_data{bookmark->camera, server->to_server_time(bookmark->time),
                                                bookmark->description()},
                                  true, owner.data());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString comment = dialog.comment();
    try {
        server->api()->edit_archive_bookmark(id.id, comment);
    } catch (const api::operation_exception& e) {
        const QString text = QString::fromUtf8(e.what());
        log_warning(function,
                    QStringLiteral("Operation exception while trying to edit record %1 on server: %2")
                        .arg(record, text));
        warn(owner.data(), QStringLiteral("Ошибка редактирования"), text);
        return {};
    } catch (...) {
        return report_edit(owner.data(), edit_error::save_failed,
                           QStringLiteral("Exception while trying to edit record %1 on server").arg(record));
    }
    db::events::manager::instance()->notify_event_updated(id, comment);
    return {true, comment};
}

} // namespace archive
