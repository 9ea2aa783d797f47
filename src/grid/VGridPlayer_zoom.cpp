// The player's picture under the mouse: digital zoom by wheel and selection, panning,
// PTZ moves by drag, the paused picture and the event and stream overlays.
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

const QString zoom_default_context = QStringLiteral("default");

} // namespace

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

bool VGridPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buttons) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: place_renderer(); break;
        default: break;
        }
        return false;
    }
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
        m_buttons->set_button_available(VPlayerButtons::btn_type::ptz, true, zoom_default_context);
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
