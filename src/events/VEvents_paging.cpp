// The journal's rows: the servers' replies, paging towards older events with its
// time-out, and live events.
#include "events/VEvents.h"

#include "common/timeout.h"
#include "db/events/manager.h"
#include "events/VEventsView.h"
#include "events/events_proxy.h"

#include <QtCore/QJsonObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <limits>

namespace {

constexpr int subject_unavailable = 121;
constexpr int subject_motion = 126;

} // namespace

QString VEvents::camera_name_of(const common::camera::ident& camera) const
{
    const auto found = camera_records.constFind(camera);
    return found == camera_records.constEnd() ? QString() : found->name;
}

QString VEvents::host_of(const common::camera::ident& camera) const
{
    // A camera the table does not know still belongs to the server that reported it.
    const auto found = camera_records.constFind(camera);
    const QString server = found == camera_records.constEnd() ? camera.server : found->server;
    return server_hosts.value(server).host;
}

bool VEvents::answers_current_filter(const db::events::event_filter& reply, const QString& server) const
{
    return reply.from == filter.from && reply.to == filter.to && reply.subjects == filter.subjects
        && reply.lower_id == filter.lower_id && reply.count == filter.count
        && reply.cameras_of(server) == filter.cameras_of(server);
}

void VEvents::forget_page_floors()
{
    page_floors.clear();
}

QPair<QString, QString> VEvents::row_texts(int subject, const QString& comment, const QString& name,
                                          const QString& own_type) const
{
    QString type_text;
    if (!own_type.isEmpty())
        type_text = own_type;
    else if (subject_names.contains(subject))
        type_text = subject_names.value(subject);
    else if (subject == subject_unavailable)
        type_text = QStringLiteral("Недоступна");
    else if (subject == subject_motion)
        type_text = QStringLiteral("Движение");
    else if (!comment.isEmpty())
        type_text = comment;
    else
        type_text = name;
    const QString description = !comment.isEmpty() ? comment : !name.isEmpty() ? name : type_text;
    return {type_text, description};
}

void VEvents::onEventsReadyFilter(db::events::event_filter reply_filter, QString server_ident, QJsonArray events)
{
    // A reply to an earlier filter adds nothing: its rows would not match what the
    // controls show. It still ends its server's wait.
    if (answers_current_filter(reply_filter, server_ident)) {
        // At most the page asked for, and never past the table's bound.
        const int asked = reply_filter.count > 0 ? reply_filter.count : page_size;
        const int taken = std::min({int(events.size()), asked, max_live_rows});
        if (taken < events.size()) {
            warning(QStringLiteral("onEventsReadyFilter"),
                    QStringLiteral("%1 events of a page of %2 from server \"%3\": the %4 past it are dropped")
                        .arg(events.size())
                        .arg(asked)
                        .arg(server_ident)
                        .arg(events.size() - taken));
        }
        QList<models::events::record> rows;
        rows.reserve(taken);
        quint64 floor = page_floors.value(server_ident, std::numeric_limits<quint64>::max());
        for (int i = 0; i < taken; ++i) {
            const QJsonObject object = events.at(i).toObject();
            const quint64 number = db::events::event_number(object.value(QStringLiteral("ID")));
            const int subject = object.value(QStringLiteral("EventSubjectID")).toInt();
            QString comment;
            if (subject == models::events::bookmark_subject)
                comment = object.value(QStringLiteral("Param")).toObject().value(QStringLiteral("Comment")).toString();
            if (comment.isEmpty())
                comment = object.value(QStringLiteral("Message2")).toString();
            const QString name = object.value(QStringLiteral("Name")).toString();
            const QPair<QString, QString> texts = row_texts(subject, comment, name, QString());
            const common::camera::ident camera(server_ident,
                                               uint(object.value(QStringLiteral("CameraID")).toInt()));

            models::events::record row;
            row.ident = {server_ident, number};
            row.time = QDateTime::fromSecsSinceEpoch(
                qint64(quint32(object.value(QStringLiteral("Time")).toVariant().toLongLong())), Qt::LocalTime);
            if (subject == models::events::bookmark_subject)
                row.icon = QIcon(QStringLiteral(":svg/bookmark.svg"));
            row.camera = int(camera.id);
            row.camera_name = camera_name_of(camera);
            row.server_name = host_of(camera);
            row.subject_name = texts.first;
            row.subject = subject;
            row.author = subject == models::events::bookmark_subject
                ? object.value(QStringLiteral("UserID")).toInt()
                : 0;
            row.description = texts.second;
            rows.append(row);
            if (number != 0)
                floor = qMin(floor, number);
        }
        if (floor != std::numeric_limits<quint64>::max())
            page_floors.insert(server_ident, floor);
        model->add_records(rows, true);
        proxy->invalidate();
    }
    awaited_servers.removeAll(server_ident);
    if (answers_current_filter(reply_filter, server_ident))
        first_page_awaited.removeAll(server_ident);
    if (awaited_servers.isEmpty() && loading)
        end_pass();
    else
        show_loading();
}

void VEvents::onEventsFailedFilter(db::events::event_filter reply_filter, QString server_ident)
{
    // The wait ends before the box: its own event loop may bring other replies.
    awaited_servers.removeAll(server_ident);
    if (answers_current_filter(reply_filter, server_ident))
        first_page_awaited.removeAll(server_ident);
    if (awaited_servers.isEmpty() && loading)
        end_pass();
    else
        show_loading();
    if (answers_current_filter(reply_filter, server_ident)) {
        run_box(QMessageBox::Warning, QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось получить события сервера %1").arg(server_hosts.value(server_ident).host));
    }
}

void VEvents::end_pass()
{
    loading = false;
    set_controls_disabled(false);
    show_loading();
    timeout->cancel();
}

void VEvents::await_first_page()
{
    first_page_awaited = filter.cameras.keys();
    show_loading();
}

void VEvents::show_loading()
{
    const bool on = loading || !first_page_awaited.isEmpty();
    if (view->is_loading() != on)
        view->set_loading(on);
}

void VEvents::p_vertical_scroll(int value)
{
    if (loading)
        return;
    const int previous = last_scroll_value;
    last_scroll_value = value;
    if (value < previous || value + page_margin < view->verticalScrollBar()->maximum() || selected_cameras.isEmpty())
        return;

    loading = true;
    set_controls_disabled(true);
    view->set_loading(true);
    bool sent = false;
    // Servers in ascending ident order (the map's).
    for (auto it = server_hosts.constBegin(); it != server_hosts.constEnd(); ++it) {
        const QString& server = it.key();
        const QList<common::camera::ident> cameras = filter.cameras_of(server);
        if (cameras.isEmpty() || cameras.first().id == 0)
            continue;
        db::events::event_filter page = filter;
        page.cameras.clear();
        page.cameras.insert(server, cameras);
        // Below the oldest event its replies brought; a server without any asks
        // from the top (0 - 1 in unsigned arithmetic).
        page.upper_id = page_floors.value(server, 0) - 1;
        awaited_servers.append(server);
        pages_fetched = true;
        timeout->start(page_timeout_ms, it.value().host);
        sent = true;
        emit need_events(page);
    }
    if (!sent)
        end_pass();
}

void VEvents::on_timed_out()
{
    // The hosts still awaited, whichever of the pass they are.
    QStringList hosts;
    for (const QString& server : qAsConst(awaited_servers)) {
        const QString host = server_hosts.value(server).host;
        if (!hosts.contains(host))
            hosts.append(host);
    }
    run_box(QMessageBox::Warning, QStringLiteral("Ошибка"),
            QStringLiteral("Истекло время ожидания сервера %1").arg(hosts.join(QStringLiteral(", "))));
    end_pass();
}

models::events::record VEvents::live_row(const db::events::event_ptr& event) const
{
    // The same columns as a reply's row: the event's own type text first, then the
    // reply's fallbacks; its own description (a bookmark's comment, a face's name, a
    // plate), else the server's text about it.
    QString comment = event->description();
    if (comment.isEmpty())
        comment = event->message2;
    const QPair<QString, QString> texts = row_texts(event->subject_id, comment, event->name, event->subject_name);
    models::events::record row;
    row.ident = {event->server, event->id};
    row.time = event->time;
    if (event->subject_id == models::events::bookmark_subject)
        row.icon = QIcon(QStringLiteral(":svg/bookmark.svg"));
    row.camera = int(event->camera.id);
    row.camera_name = camera_name_of(event->camera);
    row.server_name = host_of(event->camera);
    row.subject_name = texts.first;
    row.subject = event->subject_id;
    row.author = event->user_id();
    row.description = texts.second;
    row.highlighted = true;
    row.live = true;
    return row;
}

void VEvents::add_event_record(const db::events::event_ptr& event)
{
    if (!event)
        return;
    model->add_records({live_row(event)}, true);
}

void VEvents::queue_live_row(const db::events::event_ptr& event, qint64 reached)
{
    if (batch_reached_ms < 0 || reached < batch_reached_ms)
        batch_reached_ms = reached;
    if (live_batch.size() >= max_live_batch) {
        ++live_not_shown;
    } else {
        live_batch.append(event);
    }
    if (live_flush_queued)
        return;
    // One insertion per pass of the event loop, however many events the pass brought.
    live_flush_queued = true;
    QMetaObject::invokeMethod(this, [this] { flush_live_rows(); }, Qt::QueuedConnection);
}

void VEvents::flush_live_rows()
{
    live_flush_queued = false;
    if (!live_batch.isEmpty()) {
        const QList<db::events::event_ptr> batch = std::move(live_batch);
        live_batch.clear();
        const qint64 reached = batch_reached_ms;
        batch_reached_ms = -1;
        track_reception(reached);
        if (is_looking_back()) {
            // The user's rows stay where they are: the events are only counted, and
            // the newest page brings them when asked.
            for (const db::events::event_ptr& event : batch) {
                if (event && !model->contains({event->server, event->id}))
                    ++held_live;
            }
            show_held();
        } else {
            // Past the cap only the newest would stay: the older ones of a long batch
            // are not made into rows at all.
            const int from = std::max(0, batch.size() - max_live_rows);
            QList<models::events::record> rows;
            rows.reserve(batch.size() - from);
            for (int i = from; i < batch.size(); ++i)
                rows.append(live_row(batch.at(i)));
            model->add_records(rows, true);
            if (from > 0 || model->live_rows() > max_live_rows + max_live_rows / 10)
                trim_rows();
        }
    }
    if (live_not_shown > 0 && live_batch.isEmpty()) {
        const qint64 count = live_not_shown;
        live_not_shown = 0;
        warning(QStringLiteral("flush_live_rows"), QStringLiteral("%1 live events not shown").arg(count));
        emit live_events_not_shown(count);
    }
}

void VEvents::trim_rows()
{
    // Only live rows go: the pages asked for stay, and paging goes on below them.
    model->keep_newest(max_live_rows, true);
}

bool VEvents::is_looking_back() const
{
    return held_live > 0 || pages_fetched || view->verticalScrollBar()->value() > 0
        || (view->selectionModel() && view->selectionModel()->hasSelection());
}

void VEvents::show_held()
{
    new_events_btn->setText(QStringLiteral("Новых событий: %1").arg(held_live));
    new_events_btn->setVisible(held_live > 0);
    place_live_bar();
}

void VEvents::place_live_bar()
{
    if (behind_notice->isHidden() && new_events_btn->isHidden()) {
        live_bar->hide();
        return;
    }
    const QRect area = view->viewport()->geometry();
    live_bar->setFixedWidth(std::max(1, area.width()));
    live_bar->adjustSize();
    live_bar->move(area.topLeft());
    live_bar->show();
    live_bar->raise();
}

void VEvents::return_to_newest()
{
    if (view->selectionModel())
        view->selectionModel()->clear();
    view->verticalScrollBar()->setValue(0);
    request_events(true);
}

void VEvents::track_reception(qint64 reached)
{
    if (reached < 0)
        return;
    last_live_ms = clock->steady_ms();
    const qint64 waited_ms = std::max<qint64>(0, last_live_ms - reached);
    const qint64 late = waited_ms / 1000;
    const bool now_behind = waited_ms > qint64(behind_after_s) * 1000;
    if (now_behind && !quiet_check_queued) {
        quiet_check_queued = true;
        clock->single_shot(behind_after_s * 1000, this, [this] { check_quiet(); });
    }
    if (now_behind == behind && (!behind || late == behind_s))
        return;
    set_behind(now_behind, late,
               now_behind ? QStringLiteral("Live events wait %1 s for their rows").arg(late)
                          : QStringLiteral("Live events get their rows in time again"));
}

void VEvents::check_quiet()
{
    quiet_check_queued = false;
    if (!behind)
        return;
    const qint64 quiet_ms = clock->steady_ms() - last_live_ms;
    if (quiet_ms < behind_after_s * 1000) {
        quiet_check_queued = true;
        clock->single_shot(int(behind_after_s * 1000 - quiet_ms), this, [this] { check_quiet(); });
        return;
    }
    // After a flood the last late events were the end of the backlog: nothing comes
    // late any more, and the notice would stay until the next event otherwise.
    set_behind(false, 0, QStringLiteral("No live events for %1 s: the late ones have all come").arg(quiet_ms / 1000));
}

void VEvents::set_behind(bool now_behind, qint64 late, const QString& line)
{
    if (now_behind != behind)
        info(QStringLiteral("track_reception"), line);
    behind = now_behind;
    behind_s = late;
    if (behind)
        behind_notice->setText(QStringLiteral("События приходят с опозданием на %1 с: журнал отстаёт. "
                                              "Нажмите «Применить фильтр», чтобы загрузить последние.")
                                   .arg(late));
    behind_notice->setVisible(behind);
    place_live_bar();
}

void VEvents::sse_event(QString server, db::events::event_ptr event)
{
    Q_UNUSED(server)
    if (!event || !db::events::manager::instance()->passes_events_filter(event))
        return;
    if (isVisible()) {
        // Its wait so far (in the stream's buffer, on the manager's clock) counts.
        queue_live_row(event, clock->steady_ms() - db::events::manager::instance()->waited_ms(*event));
        return;
    }
    if (!unread_events.add(event, [this](const db::events::event_ptr& e) { return live_row(e); }))
        return;
    emit unread_event(size_t(unread_events.count()));
}
