#include "grid/VGridPlayer.h"

#include "api/caller/caller.h"
#include "api/client.h"
#include "api/user_info.h"
#include "app/logs/record.h"
#include "app/utils/text_format.h"
#include "db/preview_cache.h"
#include "db/server.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "grid/VEventInfoOverlay.h"
#include "grid/VPlayerButtons.h"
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
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString camera_icon = QStringLiteral(":/svg/loupe.svg");
constexpr int bar_height = 38;

// Drawn over the picture: a 2 px border, red for a cell whose stream reported a
// data fault, blue for the current cell.
class cell_border : public QWidget
{
public:
    static constexpr int width = 2;

    cell_border(QWidget* parent, const QString& name, const QColor& colour)
        : QWidget(parent)
        , colour(colour)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, this->QWidget::width(), width, colour);
        painter.fillRect(0, height() - width, this->QWidget::width(), width, colour);
        painter.fillRect(0, 0, width, height(), colour);
        painter.fillRect(this->QWidget::width() - width, 0, width, height(), colour);
    }

private:
    const QColor colour;
};

bool same_camera(const common::camera::ident& a, const common::camera::ident& b)
{
    return a.server == b.server && a.id == b.id;
}

} // namespace

VGridPlayer::VGridPlayer(QWidget* parent, utils::clock* clock_)
    : VGridPlayer(common::grid::data_struct::player, parent, clock_)
{
}

VGridPlayer::VGridPlayer(int type, QWidget* parent, utils::clock* clock_)
    : VGridWidget(type, logs::category::player, parent)
    , clock(clock_ ? clock_ : utils::clock::system())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_renderer = new VVideoRenderer(camera_icon, QColor(0x5f, 0x63, 0x68), this);
    m_renderer->setObjectName(QStringLiteral("video_renderer"));
    m_renderer->setMinimumSize(1, 1);
    layout->addWidget(m_renderer);
    m_buttons = new VPlayerButtons(this);
    m_buttons->hide();
    connect_bar_commands();
    fault_frame = new cell_border(this, QStringLiteral("fault_border"), QColor(0xdf, 0x35, 0x07));
    current_frame = new cell_border(this, QStringLiteral("current_border"), QColor(0x07, 0x95, 0xdf));
    connect(m_renderer, &QLabel::linkActivated, this, &VGridPlayer::videoLabelClicked);
    make_thread = [this](const player_data_struct& data, QLabel* renderer) {
        return create_thread(settings::manager::instance()->user_settings().common.player, data, renderer,
                             show_analytics);
    };
    is_unavailable = [](const common::camera::ident& camera) {
        for (const common::camera::ident& listed : db::servers::instance()->unavailable_cameras()) {
            if (same_camera(listed, camera))
                return true;
        }
        return false;
    };
    server_time = [](const common::camera::ident& camera) { return db::servers::instance()->server_time(camera); };
    analytics_to_thread = [](PlayerThread* thread, const QJsonObject& event) { thread->analyticsDataReceived(event); };
    random_seconds = [] { return static_cast<int>(QRandomGenerator::global()->bounded(60)); };

    api::caller* caller = api::caller::instance();
    connect(this, &VGridPlayer::needCameraArchiveImage, caller, &api::caller::getCameraArchiveImage,
            Qt::QueuedConnection);
    connect(caller, &api::caller::onGetCameraArchiveImage, this, &VGridPlayer::onCameraArchiveImage,
            Qt::QueuedConnection);
    settings::manager* settings = settings::manager::instance();
    settings->subscribe(this);
    extended_debug = settings->extended_debug();
    stream_info = settings->user_settings().common.stream_info;
    m_renderer->show_icon();
}

VGridPlayer::~VGridPlayer()
{
    prepare_close();
}

PlayerThread* VGridPlayer::create_thread(int player_setting, const player_data_struct& data, QLabel* renderer,
                                         bool show_analytics)
{
    // "player" 1 or 2: the HTTP(S)-FLV player; any other value the FFmpeg one.
    if (player_setting == 1 || player_setting == 2)
        return new PlayerH265Thread(data.camera, data.start_time, data.light_stream, renderer, data.sound,
                                    data.analytics, data.speed, data.reverse, show_analytics);
    return new PlayerThread(data.camera, data.start_time, data.light_stream, renderer, data.sound, data.analytics,
                            data.speed, data.reverse, show_analytics);
}

common::view_cell VGridPlayer::data() const
{
    return common::view_cell(m_data.camera);
}

bool VGridPlayer::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    // A quick player holds player data too.
    const auto* player = dynamic_cast<const player_data_struct*>(data.get());
    if (!player || player->type() != common::grid::data_struct::player) {
        error(QStringLiteral("open"), QStringLiteral("Wrong data type: supplied %1 for %2, won't open")
                                          .arg(common::grid::data_struct::type_name(
                                                   data ? data->type() : common::grid::data_struct::invalid),
                                               type_name()));
        return false;
    }
    // Closed until a thread is to start.
    is_closed = true;
    stop_analytics();
    stop_thread();
    db::talk::client::instance()->stop();
    // Another camera: the own timeline goes, without asking the grid's to follow.
    if (!same_camera(player->camera, m_data.camera))
        leave_timeline_mode();
    m_key = key;
    m_data = *player;
    rewind_mode = false;
    archive_image_pending = false;
    // The analytics drawings need the main stream.
    if (!m_data.analytics.value(QStringLiteral("Modules")).toArray().isEmpty() && show_analytics)
        m_data.light_stream = false;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    set_log_name(m_data.name.isEmpty() ? key.to_display_string() : m_data.name);
    m_renderer->set_camera(m_data.camera);
    m_renderer->set_name(m_data.name);
    m_renderer->set_keep_ratio(m_data.keep_ratio);
    m_renderer->reset_state();
    loading_shown = false;

    if (!m_data.camera.is_valid()) {
        m_buttons->hide();
        m_play_state = play_state::idle;
        m_renderer->show_icon();
        return false;
    }
    if (m_data.live && is_unavailable && is_unavailable(m_data.camera)) {
        m_buttons->hide();
        m_play_state = play_state::idle;
        m_renderer->show_unavailable();
        return false;
    }
    is_closed = false;
    // The bar carries the camera's name; without one it stays hidden.
    m_buttons->setVisible(bar_shown && !m_data.name.isEmpty());
    m_buttons->raise();
    frame_time = 0;
    pts_seen = false;
    PlayerThread* thread = make_thread(m_data, m_renderer);
    if (!thread)
        return false;
    thread->setInfoTimerActive(stream_info);
    thread->setBufferSize(settings::manager::instance()->user_settings().common.player_buffer_size);
    thread->setDetailedStreamInfo(extended_debug);
    {
        QMutexLocker locker(&thread_mutex);
        m_thread = thread;
        thread_started = false;
    }
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, this, [this] { thread_started = true; }, Qt::DirectConnection);
    connect(this, &VGridPlayer::onEventClose, thread, &PlayerThread::stop, Qt::DirectConnection);
    connect(this, &VGridPlayer::decrement_frame_signals, thread, &PlayerThread::decrementOnFrameEmittedSignalsCount);
    connect(thread, &PlayerThread::onFinished, this, &VGridPlayer::onFinished);
    connect(thread, &PlayerThread::onFinished, thread, &QThread::quit);
    connect(thread, &PlayerThread::data_fault, this, &VGridPlayer::s_thread_data_fault);
    connect(thread, &PlayerThread::onConnected, this, &VGridPlayer::s_thread_connected);
    connect(this, qOverload<int, int, bool, common::camera::angle>(&VGridPlayer::resize), thread, &PlayerThread::resize);
    connect(thread, &PlayerThread::onVaDetectorUpdateFrame, this, &VGridPlayer::onVaDetectorUpdateFrame);
    connect(thread, &PlayerThread::onStarted, this, &VGridPlayer::onStarted);
    connect(thread, &PlayerThread::onFrame, this, &VGridPlayer::onFrame);
    connect(thread, &PlayerThread::onError, this, &VGridPlayer::onError);
    connect(thread, &PlayerThread::frame_pts_changed, this, &VGridPlayer::on_frame_pts);
    connect(thread, &PlayerThread::buffering, this, &VGridPlayer::on_buffering);
    connect(thread, &PlayerThread::buffer_fast_forwarding, this, &VGridPlayer::on_buffer_fast_forwarding);
    m_renderer->start_loading(QString());
    m_play_state = play_state::playing;
    qRegisterMetaType<common::camera::angle>();
    onResize();
    thread->start();
    update_buttons_for_open();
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
    // Empty until the grid opens the view's content in it again.
    prepare_close();
    db::talk::client::instance()->stop();
    m_key = storage::entry_key();
    m_data = player_data_struct();
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    m_play_state = play_state::idle;
    faulted = false;
    fault_frame->hide();
    m_renderer->reset_state();
    m_renderer->show_icon();
}

void VGridPlayer::prepare_close()
{
    store_preview();
    stop_analytics();
    m_buttons->hide();
    is_closed = true;
    ++reconnect_generation;
    pending_ms = 0;
    loading_shown = false;
    m_renderer->reset_state();
    stop_thread();
    m_play_state = play_state::idle;
    m_renderer->show_icon();
}

void VGridPlayer::pause()
{
    stop_thread();
    stop_analytics();
    m_play_state = play_state::paused;
    m_renderer->reset_state();
}

void VGridPlayer::deinit()
{
    leave_timeline_mode();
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
    {
        QMutexLocker locker(&thread_mutex);
        m_thread = nullptr;
        thread_started = false;
    }
    disconnect(thread, nullptr, this, nullptr);
    emit onEventClose();
    disconnect(this, nullptr, thread, nullptr);
    if (!thread->isRunning())
        thread->deleteLater();
}

void VGridPlayer::store_preview()
{
    if (preview_enabled && m_data.live && m_renderer->is_loaded() && m_data.camera.is_valid()
        && !m_renderer->frame().isNull())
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

void VGridPlayer::onStarted(uint camera_id, int, int, int, int channels)
{
    if (camera_id != m_data.camera.id)
        return;
    attempts = 0;
    m_buttons->set_button_available(VPlayerButtons::btn_type::volume, channels > 0);
    m_buttons->button(VPlayerButtons::btn_type::volume)->setChecked(false);
    emit onStart();
    onResize();
}

void VGridPlayer::onResize()
{
    if (!m_thread)
        return;
    emit resize(m_renderer->width(), m_renderer->height(), m_data.keep_ratio,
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
}

QDateTime VGridPlayer::current_translation_timestamp() const
{
    if (m_data.start_time.isNull()) {
        // Live: now, in the time of the camera's server.
        db::server* server = db::servers::instance()->find(m_data.camera);
        if (!server) {
            debug(QStringLiteral("current_translation_timestamp"),
                  QStringLiteral("Server not found for \"%1\"").arg(m_data.camera.to_string()));
            return QDateTime();
        }
        return server->to_server_time(clock->now());
    }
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
    QDateTime start = time;
    const QDateTime server_now = time.isNull() || !server_time ? QDateTime() : server_time(m_data.camera);
    if (server_now.isValid() && time > server_now) {
        // Nothing is recorded past the server's own time yet.
        if (!reverse) {
            pause();
            clear_picture();
            return;
        }
        start = server_now;
    }
    m_data.start_time = start;
    m_data.live = start.isNull();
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
        m_buttons->hide();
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
    fault_frame->setGeometry(rect());
    current_frame->setGeometry(rect());
    m_buttons->setGeometry(0, height() - bar_height, width(), bar_height);
    onResize();
}

void VGridPlayer::set_light_stream(bool light)
{
    m_data.light_stream = light;
    m_data.camera.data.light = light;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
}

void VGridPlayer::disable_fullscreen_button()
{
    no_fullscreen = true;
    m_buttons->set_button_available(VPlayerButtons::btn_type::fullscreen, false);
}

void VGridPlayer::set_bar_visible(bool visible)
{
    bar_shown = visible;
    if (!visible)
        m_buttons->hide();
    else if (!m_data.name.isEmpty())
        m_buttons->show();
}

void VGridPlayer::show_event_info(const QDateTime& time, const QString& title, const QPixmap& image,
                                  const QString& text)
{
    if (!event_overlay) {
        event_overlay = new VEventInfoOverlay(this);
        event_overlay->setObjectName(QStringLiteral("event_info"));
        event_overlay->move(6, 6);
        event_overlay->show();
    }
    event_overlay->clear();
    event_overlay->set_top_text(
        QStringLiteral("%1\n%2").arg(time.toString(QStringLiteral("hh:mm:ss dd.MM.yyyy")), title));
    if (!text.isEmpty())
        event_overlay->set_bottom_text(text);
    if (!image.isNull())
        event_overlay->set_image(image);
    event_overlay->adjustSize();
}

void VGridPlayer::close_event_info()
{
    if (!event_overlay)
        return;
    event_overlay->hide();
    event_overlay->deleteLater();
    event_overlay = nullptr;
}

void VGridPlayer::set_button_available(int type, bool available)
{
    m_buttons->set_button_available(static_cast<VPlayerButtons::btn_type>(type), available);
}

void VGridPlayer::set_preview_enabled(bool on)
{
    preview_enabled = on;
    m_renderer->set_use_preview(on);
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
    // The current cell's border covers it.
    if (selected)
        return;
    fault_frame->setGeometry(rect());
    fault_frame->raise();
    fault_frame->show();
    fault_frame->update();
}

void VGridPlayer::set_selected(bool on)
{
    if (on == selected)
        return;
    selected = on;
    if (selected) {
        fault_frame->hide();
        current_frame->setGeometry(rect());
        current_frame->raise();
        current_frame->show();
    } else {
        current_frame->hide();
        if (faulted) {
            fault_frame->setGeometry(rect());
            fault_frame->raise();
            fault_frame->show();
        }
    }
}

void VGridPlayer::set_alarm_monitor_mode(int mode)
{
    if (mode == 1)
        am_mode = mode;
}

void VGridPlayer::set_grid_speed(double speed)
{
    if (!timeline_shown)
        set_speed(speed);
}

void VGridPlayer::set_start_time(const QDateTime& time)
{
    m_data.start_time = time;
    m_data.live = time.isNull();
    m_cell_data = std::make_shared<player_data_struct>(m_data);
}

void VGridPlayer::mousePressEvent(QMouseEvent* event)
{
    if (is_closed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_edit_mode) {
        start_drag(this);
        return;
    }
    emit eventFilterSignal(event);
}

void VGridPlayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit mouse_double_click();
}

void VGridPlayer::onRewindMode(bool value)
{
    if (m_data.camera.is_valid())
        rewind_mode = value;
}

void VGridPlayer::onRewindProcess(QDateTime dateTime)
{
    if (!m_data.camera.is_valid() || !rewind_mode || archive_image_pending)
        return;
    archive_image_pending = true;
    emit needCameraArchiveImage(m_data.camera, dateTime);
}

void VGridPlayer::onCameraArchiveImage(common::camera::ident camera, QByteArray data)
{
    if (!same_camera(camera, m_data.camera))
        return;
    if (!data.isEmpty()) {
        QImage image;
        if (image.loadFromData(data)) {
            m_renderer->setPixmap(QPixmap::fromImage(
                image.scaled(m_renderer->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
            m_renderer->update();
        }
    }
    archive_image_pending = false;
}

void VGridPlayer::settings_updated(settings::notify event)
{
    settings::manager* settings = settings::manager::instance();
    switch (event) {
    case settings::notify::extended_debug: {
        extended_debug = settings->extended_debug();
        QMutexLocker locker(&thread_mutex);
        if (m_thread && thread_started && !is_closed)
            m_thread->setDetailedStreamInfo(extended_debug);
        break;
    }
    case settings::notify::player_buffer_size: {
        QMutexLocker locker(&thread_mutex);
        if (m_thread && thread_started && !is_closed)
            m_thread->setBufferSize(settings->user_settings().common.player_buffer_size);
        break;
    }
    case settings::notify::stream_info: {
        stream_info = settings->user_settings().common.stream_info;
        QMutexLocker locker(&thread_mutex);
        if (m_thread && thread_started && !is_closed)
            m_thread->setInfoTimerActive(stream_info);
        break;
    }
    default: break;
    }
}

void VGridPlayer::update_buttons_for_open()
{
    const QString function = QStringLiteral("open");
    const bool live = m_data.live;
    // PTZ comes with the camera's PTZ answer, the volume with the stream's sound.
    m_buttons->set_button_available(VPlayerButtons::btn_type::ptz, false);
    m_buttons->set_button_available(VPlayerButtons::btn_type::volume, false);
    const bool has_devices = !m_data.devices.isEmpty();
    m_buttons->set_button_available(VPlayerButtons::btn_type::devices, has_devices);
    if (!has_devices)
        m_buttons->set_button_available(VPlayerButtons::btn_type::message, false);
    m_buttons->button(VPlayerButtons::btn_type::quality)->setEnabled(live);

    debug(function, QStringLiteral("Analytics info"));
    debug(function, QString::fromUtf8(QJsonDocument(m_data.analytics).toJson(QJsonDocument::Compact)));
    QPushButton* analytics = m_buttons->button(VPlayerButtons::btn_type::analytics);
    const QJsonArray allowed = m_data.analytics.value(QStringLiteral("AllowedModules")).toArray();
    if (!m_data.analytics.isEmpty() && !allowed.isEmpty()) {
        db::server* server = db::servers::instance()->find(m_data.camera);
        const QJsonObject modules = server ? server->analytics_modules() : QJsonObject();
        QString tooltip = QStringLiteral("Видеоаналитика:");
        for (const QJsonValue& module : allowed) {
            const QString algorithm = module.toObject().value(QStringLiteral("algorithm")).toString();
            debug(function, QStringLiteral("VA algorithm: %1").arg(algorithm));
            if (!modules.contains(algorithm))
                continue;
            const QString name = modules.value(algorithm).toObject().value(QStringLiteral("Name")).toString();
            tooltip += QStringLiteral("\n • ") + (name.isEmpty() ? algorithm : name);
        }
        m_buttons->set_button_available(VPlayerButtons::btn_type::analytics, true);
        analytics->setCheckable(true);
        analytics->setChecked(show_analytics);
        analytics->setToolTip(tooltip);
    } else {
        m_buttons->set_button_available(VPlayerButtons::btn_type::analytics, false);
    }

    // Analytics, devices and PTZ only for live play.
    for (VPlayerButtons::btn_type type : {VPlayerButtons::btn_type::analytics, VPlayerButtons::btn_type::devices, VPlayerButtons::btn_type::ptz}) {
        QPushButton* button = m_buttons->button(type);
        button->setEnabled(live);
        if (!live)
            button->setToolTip(QStringLiteral("Не доступно в архиве"));
    }
    if (m_data.speaker)
        m_buttons->set_button_available(VPlayerButtons::btn_type::mic, live);
    if (db::server* main = db::servers::instance()->find(QString())) {
        m_buttons->set_button_available(VPlayerButtons::btn_type::bookmark,
                                        main->api() && main->api()->getUserInfo().bookmarks_enabled);
    }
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
