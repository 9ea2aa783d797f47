#include "grid/VGridPlayer.h"

#include "app/logs/record.h"
#include "db/preview_cache.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QRandomGenerator>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString camera_icon = QStringLiteral(":/svg/loupe.svg");

} // namespace

VGridPlayer::VGridPlayer(QWidget* parent, utils::clock* clock_)
    : VGridWidget(common::grid::data_struct::player, logs::category::player, parent)
    , clock(clock_ ? clock_ : utils::clock::system())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_renderer = new VVideoRenderer(camera_icon, QColor(0x5f, 0x63, 0x68), this);
    m_renderer->setObjectName(QStringLiteral("video_renderer"));
    m_renderer->setMinimumSize(1, 1);
    layout->addWidget(m_renderer);
    connect(m_renderer, &QLabel::linkActivated, this, &VGridPlayer::videoLabelClicked);
    make_thread = [](const player_data_struct& data, QLabel* renderer) {
        return create_thread(settings::manager::instance()->user_settings().common.player, data, renderer);
    };
    random_seconds = [] { return static_cast<int>(QRandomGenerator::global()->bounded(60)); };
    m_renderer->show_icon();
}

VGridPlayer::~VGridPlayer()
{
    stop_thread();
}

PlayerThread* VGridPlayer::create_thread(int player_setting, const player_data_struct& data, QLabel* renderer)
{
    // "player" 1 or 2: the HTTP(S)-FLV player; any other value the FFmpeg one.
    if (player_setting == 1 || player_setting == 2)
        return new PlayerH265Thread(data.camera, data.start_time, data.light_stream, renderer, data.sound,
                                    data.analytics, data.speed, data.reverse, false);
    return new PlayerThread(data.camera, data.start_time, data.light_stream, renderer, data.sound, data.analytics,
                            data.speed, data.reverse, false);
}

common::view_cell VGridPlayer::data() const
{
    return common::view_cell(m_data.camera);
}

bool VGridPlayer::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (!accepts_data(data))
        return false;
    const auto* player = dynamic_cast<const player_data_struct*>(data.get());
    if (!player) {
        error(QStringLiteral("open"), QStringLiteral("Wrong data type: supplied %1 for %2, won't open")
                                          .arg(common::grid::data_struct::type_name(data->type()), type_name()));
        return false;
    }
    closed = false;
    stop_thread();
    m_key = key;
    m_data = *player;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    set_log_name(m_data.name.isEmpty() ? key.to_display_string() : m_data.name);
    m_renderer->set_camera(m_data.camera);
    m_renderer->set_name(m_data.name);
    m_renderer->set_keep_ratio(m_data.keep_ratio);
    m_renderer->reset_state();
    loading_shown = false;

    if (!m_data.camera.is_valid()) {
        m_play_state = play_state::idle;
        m_renderer->show_icon();
        return true;
    }
    if (m_data.live && is_unavailable && is_unavailable(m_data.camera)) {
        m_play_state = play_state::idle;
        m_renderer->show_unavailable();
        return false;
    }
    frame_time = 0;
    pts_seen = false;
    PlayerThread* thread = make_thread(m_data, m_renderer);
    if (!thread)
        return false;
    m_thread = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(this, &VGridPlayer::onEventClose, thread, &PlayerThread::stop, Qt::DirectConnection);
    connect(thread, &PlayerThread::onStarted, this, &VGridPlayer::onStarted);
    connect(thread, &PlayerThread::onFrame, this, &VGridPlayer::onFrame);
    connect(thread, &PlayerThread::onError, this, &VGridPlayer::onError);
    connect(thread, &PlayerThread::frame_pts_changed, this, &VGridPlayer::on_frame_pts);
    connect(thread, &PlayerThread::buffering, this, &VGridPlayer::on_buffering);
    connect(thread, &PlayerThread::buffer_fast_forwarding, this, &VGridPlayer::on_buffer_fast_forwarding);
    m_renderer->start_loading(QString());
    m_play_state = play_state::playing;
    thread->start();
    start_reconnect_timer(0);
    return true;
}

bool VGridPlayer::reopen(bool store)
{
    if (store)
        store_preview();
    return open(m_key, std::make_shared<player_data_struct>(m_data));
}

void VGridPlayer::reset()
{
    // The grid reopens the cell with its view's content.
}

void VGridPlayer::prepare_close()
{
    closed = true;
    ++reconnect_generation;
    pending_ms = 0;
    stop_thread();
}

void VGridPlayer::pause()
{
    stop_thread();
    m_play_state = play_state::paused;
    m_renderer->reset_state();
}

void VGridPlayer::deinit()
{
    prepare_close();
    m_play_state = play_state::idle;
    m_renderer->reset_state();
    m_renderer->show_icon();
}

void VGridPlayer::stop_thread()
{
    if (!m_thread)
        return;
    PlayerThread* thread = m_thread;
    m_thread = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    emit onEventClose();
    disconnect(this, &VGridPlayer::onEventClose, thread, nullptr);
    if (!thread->isRunning())
        thread->deleteLater();
}

void VGridPlayer::store_preview()
{
    if (m_renderer->is_loaded() && m_data.camera.is_valid())
        db::cache::preview::instance()->insert(m_data.camera, m_renderer->frame());
}

void VGridPlayer::clear_picture()
{
    m_renderer->clear();
}

void VGridPlayer::set_picture_text(const QString& text)
{
    m_renderer->setTextFormat(Qt::RichText);
    m_renderer->setText(text);
}

void VGridPlayer::onStarted(uint camera_id, int, int, int, int)
{
    if (camera_id != m_data.camera.id)
        return;
    attempts = 0;
    emit onStart();
}

void VGridPlayer::onFrame(uint camera_id, QPixmap pixmap)
{
    if (closed || camera_id != m_data.camera.id)
        return;
    if (!m_renderer->is_loaded())
        m_renderer->stop_loading();
    m_renderer->setPixmap(pixmap);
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
}

QDateTime VGridPlayer::current_translation_timestamp() const
{
    if (m_data.start_time.isNull())
        return clock->now();
    if (!pts_seen)
        return m_data.start_time;
    const qint64 offset = static_cast<qint64>(m_data.speed * frame_time);
    return m_data.start_time.addMSecs(m_data.reverse ? -offset : offset);
}

void VGridPlayer::set_speed(double speed)
{
    const QDateTime position = current_translation_timestamp();
    m_data.speed = speed;
    m_data.start_time = position;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    if (m_play_state != play_state::paused && m_data.camera.is_valid())
        reopen(false);
}

void VGridPlayer::play_from(const QDateTime& time, bool reverse)
{
    if (!m_data.camera.is_valid())
        return;
    m_data.start_time = time;
    m_data.live = time.isNull();
    m_data.reverse = reverse;
    reopen(false);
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
    stop_thread();
    m_renderer->setProperty("datetime", QDateTime());
    if (camera_id != m_data.camera.id)
        return;
    if (error_text.contains(QStringLiteral("Нет подключения"))) {
        clear_picture();
    } else if (error_text.contains(QStringLiteral("Камера не найдена"))) {
        m_renderer->reset_state();
        set_picture_text(QStringLiteral("Камера не найдена"));
        return;
    }
    const QDateTime nearest = grid::nearest_archive_time(error_text);
    if (nearest.isValid()) {
        m_renderer->setProperty("datetime", nearest);
        m_renderer->reset_state();
        set_picture_text(grid::nearest_archive_message(nearest));
        return;
    }
    if (!rewind_mode)
        tryReconnectOnError(error_text);
}

void VGridPlayer::tryReconnectOnError(const QString& error_text)
{
    if (closed)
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
    reopen(true);
    if (was_paused) {
        pause();
        m_renderer->setPixmap(kept);
    }
}

void VGridPlayer::videoLabelClicked(QString)
{
    if (m_renderer->property("lost_connection").toString() == grid::lost_connection) {
        m_renderer->setProperty("lost_connection", QString());
        emit connectionLost();
        attempts = 0;
        reopen(false);
        return;
    }
    const QDateTime time = m_renderer->property("datetime").toDateTime();
    emit dateTimeSelected(time.isValid() ? time : QDateTime());
    if (!time.isValid()) {
        attempts = 0;
        reopen(false);
    } else {
        play_from(time, false);
    }
}

void VGridPlayer::resizeEvent(QResizeEvent* event)
{
    VGridWidget::resizeEvent(event);
}
