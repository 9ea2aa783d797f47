#include "archive/VPlayerTimeline.h"

#include "archive/SelectDateTimeDialog.h"
#include "archive/VTimeline.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "archive/dialog_placement.h"
#include "playback_controls/VPlaybackControls.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

VPlayerTimeline::VPlayerTimeline(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VPlayerTimeline"));
    resize(829, 86);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    timeline = new VTimelineFlow(this);
    timeline->setObjectName(QStringLiteral("timeline"));
    timeline->setMaximumHeight(40);
    timeline->setAccessibleName(QStringLiteral("Шкала времени камеры"));
    vertical->addWidget(timeline);

    timeline->set_zoom_levels(VTimeline::zoom_levels());
    timeline->set_compact(true);
    controller_ = new VTimelineController(timeline, this);
    connect(controller_, &VTimelineController::bookmark_action, this, &VPlayerTimeline::bookmark_action);
    connect(controller_, &VTimelineController::date_time_selected, this, &VPlayerTimeline::date_time_selected);
    connect(controller_, &VTimelineController::rewind_process, this, &VPlayerTimeline::rewind_process);
    connect(controller_, &VTimelineController::rewind_mode, this, &VPlayerTimeline::rewind_mode);
    connect(controller_, &VTimelineController::play, this, &VPlayerTimeline::play);
    connect(controller_, &VTimelineController::pause, this, &VPlayerTimeline::pause);
    connect(controller_, &VTimelineController::online, this, &VPlayerTimeline::online);
    connect(controller_, &VTimelineController::archive, this, &VPlayerTimeline::archive);
    connect(controller_, &VTimelineController::speed_changed, this, &VPlayerTimeline::speed_changed);
    connect(controller_, &VTimelineController::need_events, this, &VPlayerTimeline::need_events);
    connect(controller_, &VTimelineController::need_records, this, &VPlayerTimeline::need_records);
    connect(controller_, &VTimelineController::controls_changed, this, &VPlayerTimeline::mirror_controls);
}

VPlayerTimeline::~VPlayerTimeline() = default;

void VPlayerTimeline::setup_scale(const QDateTime& centre, uint span_seconds, const QSize&)
{
    controller_->setup_scale(centre, span_seconds);
}

bool VPlayerTimeline::is_playing() const
{
    return controller_->is_playing();
}

void VPlayerTimeline::set_playback_controls(VPlaybackControls* attached)
{
    controls = attached;
    if (!attached)
        return;
    connect(attached, &VPlaybackControls::prev_event_clicked, controller_, &VTimelineController::previous_event);
    connect(attached, &VPlaybackControls::next_event_clicked, controller_, &VTimelineController::next_event);
    connect(attached, &VPlaybackControls::online_clicked, controller_, &VTimelineController::go_online);
    connect(attached, &VPlaybackControls::speed_changed, controller_, &VTimelineController::set_speed);
    connect(attached, &VPlaybackControls::prev_sec_clicked, this, [this] { controller_->step_second(false); });
    connect(attached, &VPlaybackControls::next_sec_clicked, this, [this] { controller_->step_second(true); });
    connect(attached, &VPlaybackControls::play_pause_clicked, this, [this] { controller_->toggle_play(false); });
    connect(attached, &VPlaybackControls::rev_play_clicked, this, [this] { controller_->toggle_play(true); });
    mirror_controls();
}

void VPlayerTimeline::mirror_controls()
{
    if (!controls)
        return;
    const bool playing = controller_->is_playing();
    const bool reverse = controller_->is_reverse();
    const bool online = controller_->is_online();
    controls->set_playing(playing && !reverse);
    controls->set_reverse_playing(playing && reverse);
    controls->set_online_enabled(!online);
    controls->set_speed_enabled(!online);
    controls->set_speed(controller_->speed());
}

void VPlayerTimeline::set_date_time(const QDateTime& time)
{
    controller_->set_date_time(time);
}

void VPlayerTimeline::switch_to_archive()
{
    controller_->switch_to_archive();
}

void VPlayerTimeline::switch_to_online()
{
    controller_->switch_to_online();
}

void VPlayerTimeline::set_translation_time(const QDateTime& time)
{
    controller_->set_translation_time(time);
}

void VPlayerTimeline::set_controls_state(bool playing, bool reverse, double speed)
{
    controller_->set_controls_state(playing, reverse, speed);
}

void VPlayerTimeline::set_cameras(const common::camera::ident_list& cameras)
{
    controller_->set_cameras(cameras);
}

void VPlayerTimeline::update_datetime(QDateTime date_time)
{
    controller_->update_datetime(date_time);
}

void VPlayerTimeline::set_current_camera(common::camera::ident camera)
{
    controller_->set_current_camera(camera);
}

void VPlayerTimeline::add_sorted_events(uint camera_id, QMap<unsigned long long, QJsonObject>* events,
                                        common::camera::ident camera)
{
    controller_->add_sorted_events(camera_id, events, camera);
}

void VPlayerTimeline::add_sorted_records(common::camera::ident camera, QMap<unsigned long long, QJsonObject>* records,
                                         QDateTime, QDateTime)
{
    held_camera = camera;
    held = records;
    controller_->add_sorted_records(camera, records);
}

void VPlayerTimeline::open_calendar()
{
    if (dialog)
        return;
    const QPointer<VPlayerTimeline> self(this);
    auto* opened = new SelectDateTimeDialog(timeline->position(), this);
    dialog = opened;
    opened->setWindowFlags(Qt::Popup);
    opened->set_cameras(controller_->cameras());
    opened->show();
    const QPoint cursor = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    opened->move(archive::dialog_position(cursor, opened->size(), screen ? screen->availableGeometry() : QRect(), true));
    const int result = opened->exec();
    // The timeline (and the dialog with it) may have gone while the dialog ran.
    if (!self)
        return;
    if (dialog && result == QDialog::Accepted) {
        const QDateTime t = dialog->selected_date_time();
        if (timeline->live_time() < t) {
            emit date_time_selected(QDateTime(), false);
            controller_->switch_to_online();
        } else if (t.isValid()) {
            emit date_time_selected(t, false);
            controller_->switch_to_archive();
        }
    }
    delete dialog.data();
    dialog = nullptr;
}

SelectDateTimeDialog* VPlayerTimeline::date_time_dialog() const
{
    return dialog.data();
}
