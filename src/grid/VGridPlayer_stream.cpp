// What the player's thread reports: start, frames, buffering, errors with the
// reconnect timer, the connection and analytics data.
#include "grid/VGridPlayer.h"

#include "db/caller/caller.h"
#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "core/utils/text_format.h"
#include "db/preview_cache.h"
#include "db/records.h"
#include "db/server.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "grid/VEventInfoOverlay.h"
#include "styling/facility.h"
#include "archive/VPlayerTimeline.h"
#include "grid/PtzButton.h"
#include "grid/VEventInfoOverlay.h"
#include "grid/VOverlayWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/ZoomButton.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "player/video_analytics_client.h"
#include "player/video_analytics_detector.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRandomGenerator>

#include <cmath>
#include <iterator>
#include <utility>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QFrame>
#include <QtWidgets/QStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString stream_default_context = QStringLiteral("default");

} // namespace

void VGridPlayer::onStarted(uint camera_id, int, int, int, int channels)
{
    if (camera_id != m_data.camera.id)
        return;
    // The ladder starts over with the stream's first new picture (on_frame_pts), not
    // here: a reopen that brings only what was shown is a failed attempt.
    if (m_alarm_monitor_mode != 1) {
        m_buttons->set_button_available(VPlayerButtons::btn_type::volume, channels > 0, stream_default_context);
        m_buttons->button(VPlayerButtons::btn_type::volume)->setChecked(false);
    }
    emit onStart();
    onResize();
    // A new stream starts at the cell's digital zoom, around the centre.
    if (m_thread) {
        const QSize out = m_thread->outputSize();
        m_thread->setZoom(zoom_factor, QPoint(out.width() / 2, out.height() / 2));
    }
}

void VGridPlayer::onResize()
{
    if (!m_thread)
        return;
    output_size = QSize(m_renderer->width() - 2, m_renderer->height() - 2);
    emit resize(output_size.width(), output_size.height(), m_data.keep_ratio,
                common::camera::angle_from_int(m_data.rotation));
}

void VGridPlayer::onFrame(uint camera_id, QPixmap pixmap)
{
    if (camera_id != m_data.camera.id)
        return;
    if (m_renderer->current_state() == VVideoRenderer::state::loading && !buffering_low && !fast_forwarding) {
        m_renderer->stop_loading();
        loading_shown = false;
    }
    if (is_closed || !m_thread || m_thread->isStopping())
        return;
    if (!rewind_mode)
        m_renderer->setPixmap(pixmap);
    // The thread counts the pictures not yet shown, drawn or not.
    emit decrement_frame_signals();
}

void VGridPlayer::on_frame_pts(double pts)
{
    if (sender() && sender() != m_thread.data())
        return;
    // The thread gives the stream's own time stamps; the first of each thread is the origin.
    if (!pts_seen) {
        pts_seen = true;
        pts_origin = pts;
    }
    frame_time = pts - pts_origin;
    follow_records();
    // A stream that shows something new starts the ladder over: a link that stalls
    // now and then never runs out of attempts.
    if (!new_picture && shows_new_picture()) {
        new_picture = true;
        attempts = 0;
    }
}

bool VGridPlayer::timeline_records(const common::camera::ident& camera, const QDateTime& moment,
                                   std::optional<recorded_span>* before, std::optional<recorded_span>* after)
{
    const db::records::camera_entry* entry = db::records::instance()->entry_of(camera);
    if (!moment.isValid() || !entry || !entry->records || entry->records->isEmpty() || !entry->from.isValid()
        || !entry->to.isValid() || moment < entry->from || moment > entry->to)
        return false;
    // Records count "TS" as stream addresses do: the server's clock reading.
    const db::server* server = db::servers::instance()->find(camera);
    const int server_offset = server && server->api() ? server->api()->getTimeOffset() : moment.offsetFromUtc();
    const qint64 to_ts_ms = qint64(moment.offsetFromUtc() - server_offset) * 1000;
    const qint64 moment_ts_ms = moment.toMSecsSinceEpoch() + to_ts_ms;
    const db::sorted_objects& records = *entry->records;
    const auto span_of = [to_ts_ms](db::sorted_objects::const_iterator it) {
        const qint64 from = qint64(it.key()) * 1000 - to_ts_ms;
        const double duration = it.value().value(QStringLiteral("Duration")).toDouble();
        // A duration that is no number or negative counts as none.
        const qint64 length = std::isfinite(duration) && duration > 0 ? qint64(std::min(duration, 1e9) * 1000) : 0;
        return recorded_span{from, from + length};
    };
    // The first record that starts after the moment, and the one before it.
    const auto next = records.upperBound((unsigned long long)std::max<qint64>(0, moment_ts_ms / 1000));
    if (next != records.constEnd())
        *after = span_of(next);
    if (next != records.constBegin()) {
        // An earlier record may reach further than the last one to start.
        auto it = std::prev(next);
        recorded_span span = span_of(it);
        for (int looked = 1; looked < overlap_records && it != records.constBegin(); ++looked)
            span.to_ms = std::max(span.to_ms, span_of(--it).to_ms);
        *before = span;
    }
    return true;
}

void VGridPlayer::follow_records()
{
    if (m_data.start_time.isNull() || !records_around || !pts_seen)
        return;
    const QDateTime shown = current_translation_timestamp();
    if (!shown.isValid())
        return;
    const qint64 at = shown.toMSecsSinceEpoch();
    std::optional<recorded_span> before;
    std::optional<recorded_span> after;
    if (!records_around(m_data.camera, shown, &before, &after))
        return;
    if (before && at <= before->to_ms)
        return; // within a record
    // In a gap: the server has gone on to the record that way. Before the first
    // record going back, or past the last going on, is the archive's edge.
    qint64 target = 0;
    if (m_data.reverse && before)
        target = before->to_ms;
    else if (!m_data.reverse && after)
        target = after->from_ms;
    else
        return;
    debug(QStringLiteral("follow_records"),
          QStringLiteral("Stream of camera %1 over a gap in the records: shown time %2 moves to %3")
              .arg(m_data.camera.to_string(), utils::date_time_text(shown, true, true),
                   utils::date_time_text(shown.addMSecs(target - at), true, true)));
    gap_shift_ms += target - at;
}

void VGridPlayer::begin_progress()
{
    new_picture = false;
    const QDateTime kept = std::exchange(kept_shown, QDateTime());
    // A reconnection must go past the furthest picture of the streams before it; any
    // other open past its start.
    const bool further = reconnecting && kept.isValid() && progress_mark.isValid()
        && (m_data.reverse ? progress_mark < kept : progress_mark > kept);
    if (!further)
        progress_mark = kept.isValid() ? kept : m_data.start_time;
    no_signal->clear();
    no_signal->hide();
}

bool VGridPlayer::shows_new_picture() const
{
    if (m_data.start_time.isNull() || !progress_mark.isValid())
        return true;
    const qint64 ahead = progress_mark.msecsTo(current_translation_timestamp()) * (m_data.reverse ? -1 : 1);
    // Past the mark by more than the times' rounding.
    return ahead > qMax<qint64>(2, qint64(2 * m_data.speed));
}

void VGridPlayer::stop_at_archive_edge()
{
    const QDateTime shown = current_translation_timestamp();
    if (shown.isValid())
        m_data.start_time = shown;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    // The position is the start time from here on.
    pts_seen = false;
    frame_time = 0;
    gap_shift_ms = 0;
    kept_shown = QDateTime();
    info(QStringLiteral("stop_at_archive_edge"),
         QStringLiteral("Archive of camera %1 %2 at %3")
             .arg(m_data.camera.to_string(), m_data.reverse ? QStringLiteral("begins") : QStringLiteral("ends"),
                  utils::date_time_text(m_data.start_time, false, true)));
    // Neither a reconnection nor the periodic reopening: nothing lies further on.
    ++reconnect_generation;
    pending_ms = 0;
    pause();
    // One text at a time: no failure text from an attempt before stays under it.
    m_renderer->setProperty("lost_connection", QString());
    if (!m_renderer->text().isEmpty())
        m_renderer->clear();
    no_signal->setStyleSheet(
        QStringLiteral("QLabel {border-radius: 5px;background-color: rgba(0, 0, 0, 0.5); color: white; padding: 3px;}"));
    no_signal->setText(m_data.reverse ? grid::archive_start_text() : grid::archive_end_text());
    no_signal->show();
    no_signal->raise();
}

void VGridPlayer::on_buffering(bool video, float percentage, bool low)
{
    if (!video)
        return;
    buffering_low = low;
    status_text = grid::buffering_text(percentage);
    update_loading(buffering_low || fast_forwarding);
}

void VGridPlayer::on_buffer_fast_forwarding(bool video, float stored, uint target)
{
    if (!video)
        return;
    fast_forwarding = stored != 0 && stored > target;
    status_text = grid::fast_forwarding_text(stored, target);
    update_loading(buffering_low || fast_forwarding);
}

void VGridPlayer::update_loading(bool show)
{
    // A failure's text stays alone until a picture replaces it.
    if (!m_renderer->text().isEmpty())
        show = false;
    if (show != loading_shown) {
        if (show)
            m_renderer->start_loading(QString());
        else
            m_renderer->stop_loading();
        loading_shown = show;
    }
    if (m_renderer->current_state() == VVideoRenderer::state::loading)
        m_renderer->start_loading(status_text);
}

void VGridPlayer::onError(uint camera_id, QString error_text)
{
    QObject* from = sender();
    if (from && from != m_thread.data() && qobject_cast<PlayerThread*>(from))
        return;
    // The server ended this stream (or closed one of no known length): nothing more
    // may lie that way in the archive.
    const bool ended = ended_generation != 0 && ended_generation == thread_generation;
    const bool closed = closed_generation != 0 && closed_generation == thread_generation;
    ended_generation = 0;
    closed_generation = 0;
    // Whether the stream brought a picture that was shown.
    const bool showed = pts_seen;
    stop_thread();
    m_renderer->setProperty("datetime", QDateTime());
    if (camera_id != m_data.camera.id)
        return;
    if (error_text.contains(QStringLiteral("Нет подключения"))) {
        clear_picture();
    } else if (error_text.contains(QStringLiteral("Камера не найдена"))) {
        m_renderer->reset_state();
        m_buttons->hide();
        set_picture_text(QStringLiteral("Камера не найдена"));
        return;
    } else if (error_text == PlayerThread::no_video_error) {
        // Sound alone: there is no picture to wait for, and none comes by reconnecting.
        info(QStringLiteral("onError"), QStringLiteral("Stream of camera %1 has no video").arg(m_data.camera.to_string()));
        m_renderer->reset_state();
        set_picture_text(grid::no_video_text());
        return;
    }
    const QDateTime nearest = grid::nearest_archive_time(error_text);
    if (nearest.isValid()) {
        m_renderer->setProperty("datetime", nearest);
        m_renderer->reset_state();
        set_picture_text(grid::nearest_archive_message(nearest));
        return;
    }
    // Reverse play reached the archive's start; forward play its end, when the
    // stream brought nothing new (one that did is asked again: the archive grows).
    // A stream of no known length may have been cut: it is the edge only when it
    // brought nothing new either way. A stream that showed no picture at all failed,
    // whatever its end.
    if ((ended || closed) && showed && !m_data.start_time.isNull() && !rewind_mode
        && (!new_picture || (ended && m_data.reverse))) {
        stop_at_archive_edge();
        return;
    }
    no_signal->hide();
    if (!rewind_mode)
        tryReconnectOnError(error_text);
}

void VGridPlayer::tryReconnectOnError(const QString& error_text)
{
    if (is_closed)
        return;
    ++attempts;
    const int delay = grid::reconnect_delay_ms(attempts);
    debug(QStringLiteral("tryReconnectOnError"), QStringLiteral("Attempts: %1, timeout: %2, camera: %3")
                                                     .arg(attempts)
                                                     .arg(delay)
                                                     .arg(m_data.camera.to_string()));
    if (delay == 0) {
        ++reconnect_generation;
        pending_ms = 0;
        return;
    }
    if (delay >= grid::retry_message_delay_ms) {
        if (error_text == grid::lost_connection)
            m_renderer->setProperty("lost_connection", grid::lost_connection);
        m_renderer->reset_state();
        set_picture_text(grid::retry_message(error_text));
    }
    start_reconnect_timer(delay);
}

void VGridPlayer::start_reconnect_timer(int ms)
{
    if (ms == 0)
        ms = reconnect_interval_min * 60000 + (random_seconds() % 60) * 1000;
    pending_ms = ms;
    const quint64 generation = ++reconnect_generation;
    clock->single_shot(ms, this, [this, generation] {
        if (generation == reconnect_generation)
            s_reconnect_timer();
    });
}

void VGridPlayer::s_reconnect_timer()
{
    pending_ms = 0;
    ++reconnect_generation;
    info(QStringLiteral("s_reconnect_timer"), QStringLiteral("Reconnection for camera %1").arg(m_data.camera.to_string()));
    const bool was_paused = m_play_state == play_state::paused;
    const QPixmap kept = m_renderer->frame();
    keep_archive_position();
    reconnecting = true;
    reopen(true);
    reconnecting = false;
    if (was_paused) {
        pause();
        m_renderer->setPixmap(kept);
    }
}

void VGridPlayer::keep_archive_position()
{
    if (m_data.start_time.isNull())
        return;
    const QDateTime shown = current_translation_timestamp();
    if (!shown.isValid())
        return;
    kept_shown = shown;
    // The server is asked for whole seconds: the stream starts at the whole second
    // that holds the shown picture (forward) or the next one (reverse), and the start
    // time is that second, so that the shown time follows the new stream's pictures.
    const qint64 into_second = ((shown.toMSecsSinceEpoch() % 1000) + 1000) % 1000;
    QDateTime asked = shown.addMSecs(-into_second);
    if (m_data.reverse && into_second != 0)
        asked = asked.addSecs(1);
    if (asked == m_data.start_time)
        return;
    debug(QStringLiteral("keep_archive_position"), QStringLiteral("Archive continues at %1, opened at %2")
                                                       .arg(utils::date_time_text(asked, false, true),
                                                            utils::date_time_text(m_data.start_time, false, true)));
    m_data.start_time = asked;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
}

void VGridPlayer::stop_analytics()
{
    if (va_client) {
        VideoAnalyticsClient* client = va_client;
        va_client = nullptr;
        disconnect(client, nullptr, this, nullptr);
        client->stop();
        client->deleteLater();
    }
    // The analytics drawings over the picture.
    for (QFrame* frame : findChildren<QFrame*>(QStringLiteral("va-frame")))
        frame->deleteLater();
}

void VGridPlayer::set_analytics_error(bool on)
{
    QPushButton* button = m_buttons->button(VPlayerButtons::btn_type::analytics);
    button->setProperty("error", on);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void VGridPlayer::s_thread_connected(QString path)
{
    QObject* from = sender();
    if (from && from != m_thread.data() && qobject_cast<PlayerThread*>(from))
        return;
    const QString function = QStringLiteral("s_thread_connected");
    debug(function, QStringLiteral("Thread connected, path %1, timestamp %2")
                        .arg(path, utils::date_time_text(clock->now(), false, true)));
    debug(function, QStringLiteral("Analytics info"));
    debug(function, QString::fromUtf8(QJsonDocument(m_data.analytics).toJson(QJsonDocument::Compact)));
    if (is_closed || m_data.analytics.value(QStringLiteral("Modules")).toArray().isEmpty() || !show_analytics
        || !m_data.live)
        return;
    stop_analytics();
    va_client = new VideoAnalyticsClient(this, clock);
    connect(va_client, &VideoAnalyticsClient::dataReceived, this, &VGridPlayer::onVideoAnalyticsDataReceived);
    connect(va_client, &VideoAnalyticsClient::error, this, [this] { set_analytics_error(true); });
    va_client->start(path);
}

void VGridPlayer::onVideoAnalyticsDataReceived(QString data)
{
    if (!m_thread || data.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    if (document.isObject()) {
        analytics_to_thread(m_thread, document.object());
    } else if (document.isArray()) {
        for (const QJsonValue& event : document.array()) {
            if (!m_thread)
                break;
            analytics_to_thread(m_thread, event.toObject());
        }
    }
    set_analytics_error(false);
}

void VGridPlayer::s_thread_data_fault()
{
    if (!settings::manager::instance()->debug_settings().cameras.mark_faulted)
        return;
    faulted = true;
    update_fault_mark();
}

void VGridPlayer::onVaDetectorUpdateFrame(VideoAnalyticsDetector* detector)
{
    if (sender() != m_thread.data() || !detector)
        return;
    if (m_thread->isReading())
        detector->updateFrame();
    else
        debug(QStringLiteral("onVaDetectorUpdateFrame"), QStringLiteral("Thread stopped, not calling detector->updateFrame()"));
}
