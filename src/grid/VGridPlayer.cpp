#include "grid/VGridPlayer.h"

#include "db/caller/caller.h"
#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "core/utils/text_format.h"
#include "db/preview_cache.h"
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

const QString camera_icon = QStringLiteral(":svg/sidenav/cameras.svg");
const QString quick_player_icon = QStringLiteral(":svg/sidenav/camera_geo.svg");
const QString ptz_small_tooltip = QStringLiteral("Недоступно. Разверните вид для управления камерой");
const QString timeline_small_tooltip = QStringLiteral("Недоступно. Разверните вид для просмотра архива");
const QString archive_tooltip = QStringLiteral("Не доступно в архиве");
const QString am_context = QStringLiteral("am_non_focus");
const QString default_context = QStringLiteral("default");
const QString stream_info_style = QStringLiteral(
    "QLabel {border-radius: 5px;background-color: rgba(0, 0, 0, 0.5); color: white; padding: 3px;}");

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
    // 1. Time measurement, settings.
    set_measure_clock(clock);
    measure_begin(QStringLiteral("VGridPlayer"));
    settings::manager* settings = settings::manager::instance();
    settings->subscribe(this);
    extended_debug = settings->extended_debug();
    stream_info = settings->user_settings().common.stream_info;
    build_form();
    // 2. Styles.
    styling::facility::instance()->add(QStringLiteral("Видеоплеер"), this,
                                       {QStringLiteral("global"), QStringLiteral("VGridPlayer")});
    if (QWidget* own_timeline = m_buttons->timeline())
        styling::facility::instance()->add(QStringLiteral("Индивидуальный таймлайн"), own_timeline,
                                           {QStringLiteral("VPlayerTimeline")});
    // 3. Buttons the cell offers later, or never by itself.
    for (VPlayerButtons::btn_type type :
         {VPlayerButtons::btn_type::bookmark, VPlayerButtons::btn_type::close, VPlayerButtons::btn_type::devices,
          VPlayerButtons::btn_type::message, VPlayerButtons::btn_type::mic, VPlayerButtons::btn_type::calendar,
          VPlayerButtons::btn_type::events})
        m_buttons->set_button_available(type, false);
    debug_info->hide();
    set_log_name(QStringLiteral("VGridPlayer"));
    setObjectName(QStringLiteral("VGridPlayer"));
    // 4. The renderer, behind the form's widgets.
    const bool quick = type == common::grid::data_struct::quick_player;
    m_renderer = new VVideoRenderer(quick ? quick_player_icon : camera_icon,
                                    quick ? QColor(0xa5, 0xa5, 0xa6) : QColor(0x33, 0x35, 0x37), this);
    m_renderer->setObjectName(QStringLiteral("video-label"));
    m_renderer->setGeometry(rect());
    m_renderer->lower();
    m_renderer->show();
    connect(m_renderer, &QLabel::linkActivated, this, &VGridPlayer::videoLabelClicked);
    // 5. The stream information.
    info_label = new QLabel(this);
    info_label->setObjectName(QStringLiteral("stream_info"));
    info_label->setStyleSheet(stream_info_style);
    info_label->setAlignment(Qt::AlignRight);
    info_label->setVisible(stream_info);
    // 6. Zoom steps; the archive stills and the reconnection follow below.
    connect(m_buttons->zoom_button(), &ZoomButton::zoomed, this, &VGridPlayer::zoom_step);
    // 7.
    measure_end(QStringLiteral("VGridPlayer"));
    // 8. The overlay over everything.
    m_overlay = new VOverlayWidget(this);
    m_overlay->setGeometry(0, 0, width(), height());
    m_overlay->show();
    m_overlay->raise();
    // 9, 10. The PTZ and zoom buttons switch the mouse mode and exclude each other.
    connect(m_buttons->ptz_button(), &QAbstractButton::clicked, this, &VGridPlayer::on_ptz_button_clicked);
    connect(m_buttons->zoom_button(), &QAbstractButton::clicked, this, &VGridPlayer::on_zoom_button_clicked);
    // 11.
    if (!settings->user_settings().common.always_show_player_buttons)
        m_buttons->set_buttons_visible(false);
    m_buttons->set_submenus({VPlayerButtons::btn_type::quality},
                            [this](VPlayerButtons::btn_type, QMenu* menu) { fill_stream_menu(menu); });
    connect_bar_commands();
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
    // 12. Closed until the first open.
    prepare_close();
}

void VGridPlayer::build_form()
{
    resize(640, 360);
    setMinimumSize(160, 90);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    debug_info = new QLabel(this);
    debug_info->setObjectName(QStringLiteral("debug_info"));
    debug_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(debug_info);
    vertical->addLayout(top);
    vertical->addItem(new QSpacerItem(20, 132, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* middle = new QHBoxLayout();
    middle->setObjectName(QStringLiteral("horizontalLayout_3"));
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    no_signal = new QLabel(this);
    no_signal->setObjectName(QStringLiteral("no_signal"));
    middle->addWidget(no_signal);
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(middle);
    vertical->addItem(new QSpacerItem(20, 132, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_buttons = new VPlayerButtons(this, clock);
    m_buttons->setObjectName(QStringLiteral("bottom_panel"));
    m_buttons->hide();
    vertical->addWidget(m_buttons);
    vertical->setStretch(1, 1);
    vertical->setStretch(3, 1);
}

QSize VGridPlayer::sizeHint() const
{
    return QSize(320, 240);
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
    set_log_name(m_data.camera.is_valid() ? m_data.camera.to_string(true) : QStringLiteral("slot %1").arg(slot()));
    m_renderer->set_camera(m_data.camera);
    m_renderer->set_name(m_data.name);
    m_renderer->set_keep_ratio(m_data.keep_ratio);
    m_renderer->reset_state();
    loading_shown = false;
    if (m_mouse_mode == player_mode::ptz_area)
        m_mouse_mode = player_mode::normal;
    paused_picture = QPixmap();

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
    show_name_in_bar();
    m_buttons->raise();
    m_overlay->raise();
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
    connect(thread, &PlayerThread::onStreamInfo, this, [this](QString text) {
        if (stream_info && !is_closed)
            show_stream_info(info_label, text, width());
    });
    connect(thread, &PlayerThread::logDebugMessage, this, &VGridPlayer::showDebugMessage);
    connect(thread, &PlayerThread::zoomChanged, m_buttons->zoom_button(), &ZoomButton::zoomChanged);
    connect(this, &VGridPlayer::XYchanged, thread, &PlayerThread::onXYchanged);
    connect(this, &VGridPlayer::audioChanged, thread, &PlayerThread::setAudio);
    m_renderer->start_loading(QString());
    m_play_state = play_state::playing;
    qRegisterMetaType<common::camera::angle>();
    onResize();
    thread->start();
    update_buttons_for_open();
    request_ptz_info();
    start_reconnect_timer(0);
    return true;
}

void VGridPlayer::show_name_in_bar()
{
    // The bar carries the camera's name; without one it stays hidden.
    if (m_data.name.isEmpty()) {
        m_buttons->hide();
        return;
    }
    m_buttons->set_name(m_data.name);
    m_buttons->setVisible(bar_shown);
    if (m_data.fullscreen) {
        // Full screen keeps at most the name.
        if (settings::manager::instance()->user_settings().common.show_names_in_fullscreen)
            m_buttons->set_buttons_visible(false);
        else
            m_buttons->hide();
    }
}

void VGridPlayer::request_ptz_info()
{
    if (!m_data.ptz || !m_data.camera.is_valid())
        return;
    // The answer may come after the cell is gone or shows another camera.
    const QPointer<VGridPlayer> self(this);
    api::caller::instance()->getPTZ(m_data.camera, [self](int camera_id, const QJsonObject& reply) {
        if (self && uint(camera_id) == self->m_data.camera.id)
            self->onGetPtz(uint(camera_id), reply);
    });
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
    update_fault_mark();
    m_renderer->reset_state();
    m_renderer->show_icon();
}

void VGridPlayer::prepare_close()
{
    store_preview();
    is_closed = true;
    if (!is_timeline_shown()) {
        if (m_overlay->set_current(false))
            m_overlay->update();
        uncheck_zoom_and_ptz();
        if (m_data.speaker && m_buttons->mic_button()->isChecked())
            m_buttons->mic_button()->click();
        if (m_focus_state != 1 && m_alarm_monitor_mode != 1)
            show_bar_parts(false);
    }
    stop_analytics();
    m_buttons->hide();
    if (stream_info)
        info_label->hide();
    close_event_info();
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
    if (m_thread) {
        // The picture zoomed and panned by the thread becomes the paused picture,
        // zoomed locally from here on.
        pan_offset = m_thread->zoomOffset();
        output_size = m_thread->outputSize();
        const double zoom = m_thread->zoom();
        const QPixmap shown = m_renderer->frame();
        if (!shown.isNull() && zoom >= 1) {
            minimum_zoom = zoom;
            zoom_factor = zoom;
            QPixmap picture(shown.size());
            picture.fill(Qt::black);
            QPainter painter(&picture);
            const QSize inner(qRound(shown.width() / zoom), qRound(shown.height() / zoom));
            const QRect target((shown.width() - inner.width()) / 2, (shown.height() - inner.height()) / 2,
                               inner.width(), inner.height());
            painter.drawPixmap(target, shown);
            painter.end();
            paused_picture = picture;
        }
    }
    stop_thread();
    if (stream_info)
        info_label->hide();
    stop_analytics();
    m_play_state = play_state::paused;
    m_renderer->reset_state();
}

void VGridPlayer::deinit()
{
    leave_timeline_mode();
    // The cell holds no camera from here on (its storage key stays): the grid no
    // longer counts it, may fill it, and does not restart it when going live.
    m_data.camera = common::camera::ident();
    m_cell_data = std::make_shared<player_data_struct>(m_data);
    prepare_close();
    m_play_state = play_state::idle;
    m_renderer->reset_state();
    m_renderer->show_icon();
}

void VGridPlayer::stop_thread()
{
    if (!m_thread)
        return;
    ++good_play_generation;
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
    // A stream that starts and drops at once keeps climbing the ladder.
    const quint64 generation = ++good_play_generation;
    clock->single_shot(good_play_ms, this, [this, generation] {
        if (generation == good_play_generation)
            attempts = 0;
    });
    if (m_alarm_monitor_mode != 1) {
        m_buttons->set_button_available(VPlayerButtons::btn_type::volume, channels > 0, default_context);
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
    ++good_play_generation;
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
    m_renderer->setGeometry(rect());
    m_overlay->setGeometry(0, 0, width(), height());
    uncheck_zoom_and_ptz();
    apply_size_rule();
    if (m_data.camera.is_valid() && !m_renderer->frame().isNull()) {
        m_renderer->setPixmap(
            m_renderer->frame().scaled(m_renderer->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (!is_closed)
        onResize();
}

void VGridPlayer::set_light_stream(bool light)
{
    m_data.light_stream = light;
    m_data.camera.data.light = light;
    m_cell_data = std::make_shared<player_data_struct>(m_data);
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
    update_fault_mark();
}

void VGridPlayer::set_grid_speed(double speed)
{
    if (!is_timeline_shown())
        set_speed(speed);
}

void VGridPlayer::set_start_time(const QDateTime& time)
{
    m_data.start_time = time;
    m_data.live = time.isNull();
    m_cell_data = std::make_shared<player_data_struct>(m_data);
}

void VGridPlayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit mouse_double_click();
}

void VGridPlayer::onRewindMode(bool value)
{
    // While the own timeline is shown, only its rewinding counts.
    if (!is_timeline_shown())
        set_rewind_mode(value);
}

void VGridPlayer::set_rewind_mode(bool value)
{
    if (m_data.camera.is_valid())
        rewind_mode = value;
}

void VGridPlayer::onRewindProcess(QDateTime dateTime)
{
    if (!is_timeline_shown())
        request_archive_image(dateTime);
}

void VGridPlayer::request_archive_image(const QDateTime& dateTime)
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
    case settings::notify::always_show_camera_name: {
        const bool keep = settings->user_settings().common.always_show_camera_name;
        m_buttons->set_name_visible(keep || m_focus_state == 1 || m_alarm_monitor_mode == 1);
        break;
    }
    case settings::notify::always_show_player_buttons: {
        const bool keep = settings->user_settings().common.always_show_player_buttons;
        m_buttons->set_buttons_visible(keep || m_focus_state == 1 || m_alarm_monitor_mode == 1);
        break;
    }
    case settings::notify::stream_info: {
        stream_info = settings->user_settings().common.stream_info;
        info_label->setVisible(stream_info);
        // Switched on: no stale text of an earlier stream.
        if (stream_info && !is_closed)
            info_label->clear();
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
    // The alarm monitor's bar offers only its close button.
    const bool has_devices = !m_data.devices.isEmpty() && m_alarm_monitor_mode != 1;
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
        m_buttons->set_button_available(VPlayerButtons::btn_type::analytics, m_alarm_monitor_mode != 1);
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
    // A small cell keeps PTZ and the own timeline disabled.
    apply_size_rule();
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

void VGridPlayer::showDebugMessage(QString text)
{
    debug_info->setText(text);
}

void VGridPlayer::update_fault_mark()
{
    if (m_overlay->set_fault(faulted))
        m_overlay->update();
}

void VGridPlayer::set_overlay_marks(bool selected, bool spanned)
{
    const bool changed = m_overlay->set_merge_selected(selected);
    if (m_overlay->set_spanned(spanned) || changed)
        m_overlay->update();
}

bool VGridPlayer::is_selected() const
{
    return m_overlay->current();
}

void VGridPlayer::uncheck_zoom_and_ptz()
{
    if (m_buttons->zoom_button()->isChecked())
        m_buttons->zoom_button()->click();
    if (m_buttons->ptz_button()->isChecked())
        m_buttons->ptz_button()->click();
}

void VGridPlayer::show_bar_parts(bool visible)
{
    const auto& common = settings::manager::instance()->user_settings().common;
    if (!common.always_show_player_buttons)
        m_buttons->set_buttons_visible(visible);
    if (!common.always_show_camera_name)
        m_buttons->set_name_visible(visible);
}

void VGridPlayer::set_selected(bool selected)
{
    if (m_overlay->set_current(selected))
        m_overlay->update();
    if (!selected)
        uncheck_zoom_and_ptz();
    // Talk-back stops with the selection change.
    if (m_data.speaker && m_buttons->mic_button()->isChecked())
        m_buttons->mic_button()->click();
    if (m_focus_state != 1 && m_alarm_monitor_mode != 1)
        show_bar_parts(selected);
}

void VGridPlayer::set_focus_state(int state)
{
    if (state == m_focus_state)
        return;
    VGridWidget::set_focus_state(state);
    m_focus_state = state;
    const bool focused = state == 1;
    m_buttons->set_playback_compact(!focused);
    if (focused || m_alarm_monitor_mode != 1)
        m_buttons->set_button_available(VPlayerButtons::btn_type::quality, !focused, default_context);
    if (m_alarm_monitor_mode == 1)
        m_buttons->switch_context(focused ? default_context : am_context);
    show_bar_parts(focused || m_alarm_monitor_mode == 1);
}

void VGridPlayer::set_edit_mode(bool on)
{
    m_mouse_mode = on ? player_mode::edit : player_mode::normal;
    if (on && type() == common::grid::data_struct::quick_player) {
        m_data.camera = common::camera::ident();
        m_cell_data = std::make_shared<player_data_struct>(m_data);
    }
    VGridWidget::set_edit_mode(on);
}

void VGridPlayer::set_alarm_monitor_mode(int mode)
{
    if (mode != 1)
        return;
    m_alarm_monitor_mode = mode;
    if (m_buttons->has_context(am_context))
        m_buttons->switch_context(am_context);
    else
        m_buttons->add_context(am_context);
    m_buttons->set_button_available(VPlayerButtons::btn_type::all, false, am_context);
    m_buttons->set_button_available(VPlayerButtons::btn_type::close, true, am_context);
    m_buttons->set_buttons_visible(true);
    m_buttons->set_name_visible(true);
}

void VGridPlayer::set_quality_available(bool available)
{
    if (m_alarm_monitor_mode == 1 && available)
        return;
    m_buttons->set_button_available(VPlayerButtons::btn_type::quality, available, default_context);
}

void VGridPlayer::disable_fullscreen_button()
{
    no_fullscreen = true;
    m_buttons->set_button_available(VPlayerButtons::btn_type::fullscreen, false);
}

void VGridPlayer::set_bar_visible(bool visible)
{
    bar_shown = visible;
    m_buttons->setVisible(visible);
}

void VGridPlayer::on_ptz_button_clicked(bool checked)
{
    if (!m_data.ptz || m_data.light_stream)
        return;
    m_mouse_mode = checked && m_mouse_mode == player_mode::normal ? player_mode::ptz_area : player_mode::normal;
    if (checked && m_buttons->zoom_button()->isChecked())
        m_buttons->zoom_button()->click();
}

void VGridPlayer::on_zoom_button_clicked(bool checked)
{
    m_digital_zoom = !m_digital_zoom;
    if (checked && m_buttons->ptz_button()->isChecked())
        m_buttons->ptz_button()->click();
}

void VGridPlayer::apply_size_rule()
{
    if (width() < min_control_width || height() < min_control_height) {
        m_buttons->set_button_enabled(VPlayerButtons::btn_type::ptz, false, ptz_small_tooltip);
        if (is_timeline_shown() && !timeline_forced)
            hide_own_timeline();
        m_buttons->set_button_enabled(VPlayerButtons::btn_type::timeline, false, timeline_small_tooltip);
    } else {
        // PTZ only while live: in archive it keeps its archive tooltip.
        if (m_data.live)
            m_buttons->set_button_enabled(VPlayerButtons::btn_type::ptz, true);
        m_buttons->set_button_enabled(VPlayerButtons::btn_type::timeline, true);
    }
}

bool VGridPlayer::is_timeline_shown() const
{
    // Shown by the grid or forced it stays so across reopening; the bar's timeline
    // layout counts too.
    return timeline_shown || m_buttons->mode() == 1;
}

void VGridPlayer::hide_own_timeline()
{
    timeline_shown = false;
    timeline_by_grid = false;
    m_buttons->set_checked(VPlayerButtons::btn_type::timeline, false);
    m_buttons->set_mode(0);
}

void VGridPlayer::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    if (m_mouse_mode == player_mode::ptz_area) {
        m_overlay->set_corners(ptz_first, ptz_second);
        m_overlay->update();
    }
    VGridWidget::paintEvent(event);
}

void VGridPlayer::mousePressEvent(QMouseEvent* event)
{
    if (is_closed) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        switch (m_mouse_mode) {
        case player_mode::edit: start_drag(this); break;
        case player_mode::ptz_area:
            ptz_first = event->pos();
            ptz_second = event->pos();
            break;
        case player_mode::normal:
            if (m_thread || !paused_picture.isNull()) {
                pan_start = m_play_state == play_state::paused || !m_thread ? pan_offset : m_thread->zoomOffset();
                press_position = event->pos();
            }
            emit eventFilterSignal(event);
            break;
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        m_buttons->zoom_button()->click();
        return;
    }
    event->ignore();
}

void VGridPlayer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouse_mode == player_mode::normal && (event->buttons() & Qt::LeftButton)) {
        const QPoint offset = pan_start + press_position - event->pos();
        if (m_play_state == play_state::paused && m_data.camera.is_valid() && !paused_picture.isNull()) {
            pan_offset = offset;
            clamp_pan_offset();
            draw_paused_picture();
        }
        emit XYchanged(offset.x(), offset.y());
    } else if (m_mouse_mode == player_mode::ptz_area) {
        ptz_second = event->pos();
        update();
    }
    VGridWidget::mouseMoveEvent(event);
}

void VGridPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mouse_mode == player_mode::ptz_area && is_ptz_camera()) {
        // The centring request waits for its reply in a nested loop, in which the
        // grid may close and delete the cell; the event stays accepted then.
        const QPointer<VGridPlayer> self(this);
        onSelectedRect(QRect(ptz_first, ptz_second));
        if (!self)
            return;
    }
    ptz_first = QPoint(0, 0);
    ptz_second = QPoint(0, 0);
    m_overlay->set_corners(ptz_first, ptz_second);
    m_overlay->update();
    VGridWidget::mouseReleaseEvent(event);
}

bool VGridPlayer::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        setCursor(Qt::ArrowCursor);
    emit eventFilterSignal(event);
    return false;
}

void VGridPlayer::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const bool up = event->angleDelta().y() > 0;
    if (m_mouse_mode == player_mode::ptz_area) {
        if (is_ptz_camera()) {
            if (up)
                m_buttons->ptz_button()->zoom_in(true);
            else
                m_buttons->ptz_button()->zoom_out(true);
        }
        wheel_sign = up ? 1 : -1;
        // A newer step restarts the wait.
        const quint64 generation = ++wheel_generation;
        clock->single_shot(ptz_wheel_ms, this, [this, generation] { end_wheel_zoom(generation); });
    } else if (m_mouse_mode == player_mode::normal && m_digital_zoom) {
        if (up)
            m_buttons->zoom_button()->plusButtonClicked();
        else
            m_buttons->zoom_button()->minusButtonClicked();
    }
}

void VGridPlayer::end_wheel_zoom(quint64 generation)
{
    if (generation != wheel_generation)
        return;
    ++wheel_generation;
    if (wheel_sign > 0)
        m_buttons->ptz_button()->zoom_in(false);
    else
        m_buttons->ptz_button()->zoom_out(false);
}

void VGridPlayer::onZoomWheel(int value, bool pressed)
{
    if (!is_ptz_camera())
        return;
    if (value > 0)
        m_buttons->ptz_button()->zoom_in(pressed);
    else
        m_buttons->ptz_button()->zoom_out(pressed);
}

void VGridPlayer::onSelectedRect(QRect rect)
{
    if (!is_ptz_camera() || width() <= 0 || height() <= 0)
        return;
    QSize video = m_thread ? m_thread->videoSize() : QSize();
    if (!m_thread)
        video = QSize(default_video_width, default_video_height);
    const double vw = video.width();
    const double vh = video.height();
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (rect.width() < 2 || rect.height() < 2) {
        x = static_cast<int>(double(rect.x()) / width() * vw);
        y = static_cast<int>(double(rect.y()) / height() * vh);
    } else {
        x = static_cast<int>(double(rect.width() / 2 + rect.x()) / width() * vw);
        y = static_cast<int>(double(rect.height() / 2 + rect.y()) / height() * vh);
        w = rect.width();
        h = rect.height();
    }
    m_buttons->ptz_button()->centerAction(x, y, w, h, video.width(), video.height());
}

void VGridPlayer::onGetPtz(uint camera_id, QJsonObject ptzInfo)
{
    const QString function = QStringLiteral("onGetPtz");
    debug(function, QStringLiteral("PTZ info"));
    debug(function, QString::fromUtf8(QJsonDocument(ptzInfo).toJson(QJsonDocument::Compact)));
    if (!is_ptz_camera() || camera_id != m_data.camera.id)
        return;
    if (!ptzInfo.isEmpty() && m_alarm_monitor_mode != 1)
        m_buttons->set_button_available(VPlayerButtons::btn_type::ptz, true, default_context);
    m_buttons->ptz_button()->set_ptz_info(ptzInfo, m_data.camera);
}

void VGridPlayer::zoom_step(bool plus)
{
    const double step = plus ? zoom_step_size : -zoom_step_size;
    if (m_play_state == play_state::paused) {
        const double old_zoom = zoom_factor;
        const double new_zoom = qBound(min_zoom, zoom_factor + step, max_zoom);
        if (new_zoom >= minimum_zoom && output_size.width() > 0 && output_size.height() > 0 && old_zoom > 0) {
            const double ow = output_size.width();
            const double oh = output_size.height();
            const int x = int(ow * new_zoom * (ow / 2 + pan_offset.x()) / (ow * old_zoom)) - output_size.width() / 2;
            const int y = int(oh * new_zoom * (oh / 2 + pan_offset.y()) / (oh * old_zoom)) - output_size.height() / 2;
            pan_offset = QPoint(x, y);
            zoom_factor = new_zoom;
            clamp_pan_offset();
        } else if (new_zoom >= minimum_zoom) {
            zoom_factor = new_zoom;
        }
        draw_paused_picture();
        return;
    }
    if (!m_thread)
        return;
    const double new_zoom = qBound(min_zoom, m_thread->zoom() + step, max_zoom);
    const QSize out = m_thread->outputSize();
    m_thread->setZoom(new_zoom, QPoint(out.width() / 2, out.height() / 2));
}

void VGridPlayer::clamp_pan_offset()
{
    const int max_x = int(output_size.width() * zoom_factor - output_size.width());
    const int max_y = int(output_size.height() * zoom_factor - output_size.height());
    int x = qBound(0, pan_offset.x(), qMax(0, max_x));
    int y = qBound(0, pan_offset.y(), qMax(0, max_y));
    if (minimum_zoom != 1.0 && !paused_picture.isNull() && minimum_zoom > 0) {
        const QSize picture = paused_picture.size();
        const QSize inner(qRound(picture.width() / minimum_zoom), qRound(picture.height() / minimum_zoom));
        const QRect inner_rect((picture.width() - inner.width()) / 2, (picture.height() - inner.height()) / 2,
                               inner.width(), inner.height());
        const int low_x = int(inner_rect.left() * zoom_factor);
        const int high_x = int((inner_rect.right() + 1) * zoom_factor - picture.width());
        const int low_y = int(inner_rect.top() * zoom_factor);
        const int high_y = int((inner_rect.bottom() + 1) * zoom_factor - picture.height());
        x = qMax(low_x, qMin(x, qMax(low_x, high_x)));
        y = qMax(low_y, qMin(y, qMax(low_y, high_y)));
    }
    pan_offset = QPoint(x, y);
}

void VGridPlayer::draw_paused_picture()
{
    if (paused_picture.isNull())
        return;
    const QSize scaled_size(qRound(paused_picture.width() * zoom_factor), qRound(paused_picture.height() * zoom_factor));
    const QPixmap scaled = paused_picture.scaled(scaled_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize size = output_size.isValid() && !output_size.isEmpty() ? output_size : paused_picture.size();
    m_renderer->setPixmap(scaled.copy(QRect(pan_offset, size)));
}

void VGridPlayer::show_stream_info(QLabel* label, const QString& text, int width)
{
    if (text.isEmpty()) {
        label->clear();
        return;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont font = label->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(qMax(1, QFontMetrics(font).height()));
    auto widest = [&lines](const QFont& f) {
        const QFontMetrics metrics(f);
        int result = 0;
        for (const QString& line : lines)
            result = qMax(result, metrics.horizontalAdvance(line));
        return result;
    };
    int wide = widest(font);
    // In pixels, down to 1 px: the loop ends however narrow the width.
    while (wide > width && font.pixelSize() > 1) {
        font.setPixelSize(font.pixelSize() - 1);
        wide = widest(font);
    }
    label->setFont(font);
    label->setText(text);
    label->show();
    const int line_height = QFontMetrics(font).height();
    label->setGeometry(width - wide - 13, 3, wide + 10, lines.size() * line_height + 10);
}

void VGridPlayer::show_event_info(const QDateTime& time, const QString& title, const QPixmap& image,
                                  const QString& text)
{
    if (!m_event_info) {
        m_event_info = new VEventInfoOverlay(this);
        m_event_info->setObjectName(QStringLiteral("event_info"));
        m_event_info->move(6, 6);
        m_event_info->show();
        m_overlay->raise();
    }
    event_text = text;
    event_image = image;
    event_title = title;
    event_time = time;
    m_event_info->clear();
    m_event_info->set_top_text(
        QStringLiteral("%1\n%2").arg(time.toString(QStringLiteral("hh:mm:ss dd.MM.yyyy")), title));
    if (!text.isEmpty())
        m_event_info->set_bottom_text(text);
    if (!image.isNull())
        m_event_info->set_image(image);
    m_event_info->adjustSize();
}

void VGridPlayer::close_event_info()
{
    if (m_event_info) {
        m_event_info->hide();
        delete m_event_info;
        m_event_info = nullptr;
    }
    event_text.clear();
    event_image = QPixmap();
    event_title.clear();
    event_time = QDateTime();
}
