// The event service's state and the badges of the navigation: lost and restored
// event streams announced once each through the system messages, the unread events
// of the journal on the journal element and the events root, the live events the
// shown journal could not keep up with, and the SIP state on the access-control root.
#include "mainwindow/MainWindow.h"

#include "core/utils/clock.h"
#include "core/utils/text_format.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VMessages.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const tag_compound events_root(node_tag::events, 0);
const tag_compound journal_element(node_tag::journal, 0);
const tag_compound pacs_root(node_tag::pacs, 0);

const QString unread_color = QStringLiteral("#ffa500");
const QString unread_icon = QStringLiteral(":svg/notifications.svg");

QString loss_text(const QString& name)
{
    return QStringLiteral("Соединение со службой обработки событий %1 прервано. Функционал приложения ограничен.")
        .arg(name);
}

QString recovery_text(const QString& name)
{
    return QStringLiteral("Восстановлено подключение со службой обработки событий %1.").arg(name);
}

// The stream carries no sequence of its own, so what came while it was down cannot be
// counted: the server's journal pages have it.
QString missed_events_text(const QString& name)
{
    return QStringLiteral("События службы %1, пришедшие за время разрыва, в журнал не поступили: "
                          "нажмите «Применить фильтр» в журнале событий, чтобы получить их с сервера.")
        .arg(name);
}

} // namespace

void MainWindow::apply_sip_state(sidenav_model::record_icon& badge, uint state)
{
    // The colour goes first: the icon is tinted with the colour present.
    switch (state) {
    case 0:
        badge.set_color(QColor(QStringLiteral("#00BB77")));
        badge.set_icon(QIcon(QStringLiteral(":svg/sip_connected")));
        break;
    case 1:
        badge.set_color(QColor(QStringLiteral("#A5A5A6")));
        badge.set_icon(QIcon(QStringLiteral(":svg/sip_disabled")));
        break;
    case 2:
    case 3: // the SIP process restarts: no calls meanwhile
        badge.set_color(QColor(QStringLiteral("#EA3323")));
        badge.set_icon(QIcon(QStringLiteral(":svg/sip_disconnected")));
        break;
    default:
        break;
    }
}

std::optional<QString> MainWindow::sse_server_name(const QString& server, const QString& function)
{
    if (const db::server* known = db::servers::instance()->find(server))
        return known->display_name();
    // A server gone from the account: its stream is no concern of the user's any more.
    sse_lost_servers.removeAll(server);
    debug(function, QStringLiteral("Event stream of server \"%1\" that is not signed in ignored").arg(server));
    return std::nullopt;
}

void MainWindow::announce_sse_loss(const QString& server, const QString& function)
{
    if (sse_lost_servers.contains(server))
        return;
    const std::optional<QString> name = sse_server_name(server, function);
    if (!name)
        return;
    sse_lost_servers.append(server);
    messages->add_message(true, loss_text(*name));
}

void MainWindow::on_log_file_failed(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == told_log_folder)
        return;
    told_log_folder = folder;
    messages->add_message(true, QStringLiteral("Каталог журналов \"%1\" недоступен для записи: запись логов в файлы "
                                               "отключена. Выберите другой каталог на странице «Запись» настроек.")
                                    .arg(QDir::toNativeSeparators(folder)));
}

void MainWindow::on_log_file_write(const QString& path, bool failing, const QString& reason, qint64 lost)
{
    const QString file = QDir::toNativeSeparators(path);
    if (failing) {
        warning(QStringLiteral("on_log_file_write"),
                QStringLiteral("Cannot write log file \"%1\": %2").arg(path, reason));
        messages->add_message(true, tr("Не удаётся записать файл журнала \"%1\" (%2): записи в файл не попадают, "
                                       "пока запись не станет возможной. Освободите место на диске.")
                                        .arg(file, reason));
        return;
    }
    info(QStringLiteral("on_log_file_write"),
         QStringLiteral("Log file \"%1\" is written again, %2 records were lost").arg(path).arg(lost));
    messages->add_message(false, tr("Запись файла журнала \"%1\" возобновлена; не записано записей: %L2.")
                                     .arg(file)
                                     .arg(lost));
}

void MainWindow::on_sse_connection(QString server, bool connected)
{
    const QString function = QStringLiteral("on_sse_connection");
    if (!connected) {
        announce_sse_loss(server, function);
        return;
    }
    if (!sse_lost_servers.contains(server))
        return;
    const std::optional<QString> name = sse_server_name(server, function);
    if (!name)
        return;
    sse_lost_servers.removeAll(server);
    messages->add_message(false, recovery_text(*name));
    messages->add_message(false, missed_events_text(*name));
}

void MainWindow::start_sse_check()
{
    clock->single_shot(sse_check_delay_ms, this, [this] {
        db::events::manager* manager = db::events::manager::instance();
        // A stream whose first attempt is still under way is not lost: that
        // attempt's failure or deadline announces it through on_sse_connection.
        for (const QString& server : manager->sse_servers()) {
            if (!manager->is_sse_connected(server) && !manager->is_sse_first_attempt_running(server))
                announce_sse_loss(server, QStringLiteral("sse_check"));
        }
    });
}

void MainWindow::p_events_unread_event(size_t total)
{
    const int badges = nav_model->notification_count(journal_element);
    if (total == 0) {
        if (badges == 0)
            return;
        nav_model->remove_notification(events_root, 0);
        nav_model->remove_notification(journal_element, 0);
        return;
    }
    // The total counts every event that came while the journal was hidden, also
    // those its bounded queue no longer keeps: it can pass what the counter holds,
    // which then shows its largest value.
    const qint32 count = qint32(std::min<size_t>(total, size_t(std::numeric_limits<qint32>::max())));
    if (badges > 0) {
        nav_model->update_notification(journal_element, 0, [count](sidenav_model::notification_ptr& badge) {
            auto* counter = dynamic_cast<sidenav_model::record_counter*>(badge.get());
            if (!counter)
                return false;
            counter->count = count;
            return true;
        });
        return;
    }
    // The queue's own count: a tree put back as it was before a views setup lost
    // the counter while the queue kept growing.
    auto counter = std::make_shared<sidenav_model::record_counter>();
    counter->count = count;
    nav_model->add_notification(journal_element, counter);
    auto bell = std::make_shared<sidenav_model::record_icon>();
    bell->set_color(QColor(unread_color));
    bell->set_icon(QIcon(unread_icon));
    nav_model->add_notification(events_root, bell);
}

void MainWindow::p_events_live_events_not_shown(qint64 count)
{
    if (count <= 0)
        return;
    const uint shown_count = uint(std::min<qint64>(count, std::numeric_limits<int>::max()));
    messages->add_message(true, QStringLiteral("Журнал событий не успел показать %1 из потока. Прокрутите журнал, "
                                               "чтобы получить их с сервера.")
                                    .arg(utils::plural_form(shown_count, QStringLiteral("событие"),
                                                            QStringLiteral("события"), QStringLiteral("событий"))));
}

void MainWindow::on_sip_state_changed(uint state)
{
    nav_model->update_notification(pacs_root, 0, [state](sidenav_model::notification_ptr& badge) {
        auto* icon = dynamic_cast<sidenav_model::record_icon*>(badge.get());
        if (!icon)
            return false;
        apply_sip_state(*icon, state);
        return true;
    });
}
