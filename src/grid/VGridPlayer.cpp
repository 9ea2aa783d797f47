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
#include "grid/archive_picture.h"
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
    // In the timeline layout the picture ends where the bar begins.
    m_buttons->installEventFilter(this);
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
    records_around = &VGridPlayer::timeline_records;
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
    // Setting the cell up ends talk-back (a refused one is closed on the server
    // now); the cell's own reconnections leave it running.
    if (!reconnecting) {
        m_buttons->set_checked(VPlayerButtons::btn_type::mic, false);
        db::talk::client::instance()->stop();
    }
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
    gap_shift_ms = 0;
    begin_progress();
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
    // A time of the thread before, still queued when it was let go, comes without a
    // sender: only this thread's times count.
    const quint64 generation = ++thread_generation;
    connect(thread, &PlayerThread::frame_pts_changed, this, [this, generation](double pts) {
        if (generation == thread_generation)
            on_frame_pts(pts);
    });
    connect(thread, &PlayerThread::stream_ended, this, [this, generation](uint) {
        if (generation == thread_generation)
            ended_generation = generation;
    });
    connect(thread, &PlayerThread::stream_closed, this, [this, generation](uint) {
        if (generation == thread_generation)
            closed_generation = generation;
    });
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
    // A failure's text stays alone until a picture replaces it: no spinner over it.
    if (m_renderer->text().isEmpty())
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
    return m_data.start_time.addMSecs((m_data.reverse ? -offset : offset) + gap_shift_ms);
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

void VGridPlayer::videoLabelClicked(QString)
{
    if (m_renderer->property("lost_connection").toString() == grid::lost_connection) {
        m_renderer->setProperty("lost_connection", QString());
        emit connectionLost();
        attempts = 0;
        keep_archive_position();
        reopen(false);
        return;
    }
    const QDateTime time = m_renderer->property("datetime").toDateTime();
    emit dateTimeSelected(time.isValid() ? time : QDateTime());
    if (!time.isValid()) {
        attempts = 0;
        keep_archive_position();
        reopen(false);
    } else {
        play_from(time, false);
    }
}

void VGridPlayer::resizeEvent(QResizeEvent* event)
{
    VGridWidget::resizeEvent(event);
    m_renderer->setGeometry(picture_area());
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
    if (data.isEmpty()) {
        archive_image_pending = false;
        return;
    }
    // Decoded aside within bounds (its size, a JPEG's scans, a PNG's depth): the GUI
    // thread gets a picture ready to show. The wait ends when it is shown or dropped.
    grid::read_archive_picture_aside(data, m_renderer->size(), this, [this, camera](const QImage& image) {
        archive_image_pending = false;
        if (image.isNull() || !same_camera(camera, m_data.camera))
            return;
        m_renderer->setPixmap(
            QPixmap::fromImage(image.scaled(m_renderer->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        m_renderer->update();
    });
}
