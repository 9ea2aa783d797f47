// The player's button bar and marks: which buttons a camera and the cell's state
// allow, selection, focus, setup and alarm-screen modes, the size rules, and the
// picture's place beside the bar.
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

#include <algorithm>

namespace {

const QString ptz_small_tooltip = QStringLiteral("Недоступно. Разверните вид для управления камерой");
const QString timeline_small_tooltip = QStringLiteral("Недоступно. Разверните вид для просмотра архива");
const QString am_context = QStringLiteral("am_non_focus");
const QString default_context = QStringLiteral("default");

} // namespace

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

void VGridPlayer::set_button_available(int type, bool available)
{
    m_buttons->set_button_available(static_cast<VPlayerButtons::btn_type>(type), available);
}

void VGridPlayer::set_preview_enabled(bool on)
{
    preview_enabled = on;
    m_renderer->set_use_preview(on);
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

QRect VGridPlayer::picture_area() const
{
    QRect area = rect();
    // The own timeline and its controls lie below the picture, not over it.
    if (timeline_shown && m_buttons->isVisibleTo(this) && m_buttons->geometry().top() > 0)
        area.setBottom(std::min(area.bottom(), m_buttons->geometry().top() - 1));
    return area;
}

void VGridPlayer::place_renderer()
{
    const QRect area = picture_area();
    if (m_renderer->geometry() == area)
        return;
    m_renderer->setGeometry(area);
    if (m_data.camera.is_valid() && !m_renderer->frame().isNull()) {
        m_renderer->setPixmap(
            m_renderer->frame().scaled(m_renderer->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (!is_closed)
        onResize();
}
