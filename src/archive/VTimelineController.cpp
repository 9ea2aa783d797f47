#include "archive/VTimelineController.h"

#include "archive/VTimelineFlow.h"

VTimelineController::VTimelineController(VTimelineFlow* f, QObject* parent)
    : QObject(parent)
    , flow(f)
{
    flow->set_controller(this);
    // Where two reactions share a signal, the forwarding comes first.
    connect(flow, &VTimelineFlow::bookmark_action, this,
            [this](widgets::timeline::bookmark_action_type type, common::camera::ident cam, QDateTime timestamp,
                   uint64_t event_id) {
                if (type == widgets::timeline::bookmark_action_type::open) {
                    if (timestamp.msecsTo(flow->live_time()) > 1000) {
                        online_ = false;
                        emit controls_changed();
                        emit archive();
                    } else {
                        enter_online();
                    }
                }
                emit bookmark_action(type, cam, timestamp, event_id);
            });
    connect(flow, &VTimelineFlow::date_time_selected, this,
            [this](QDateTime t, bool r) { emit date_time_selected(t, r); });
    connect(flow, &VTimelineFlow::rewind_process, this, [this](QDateTime t) { emit rewind_process(t); });
    connect(flow, &VTimelineFlow::rewind_mode, this, [this](bool active) { emit rewind_mode(active); });
    connect(flow, &VTimelineFlow::rewind_mode, this, [this](bool active) {
        if (active) {
            if (playing) {
                pause_playback();
                stay_paused = false;
            } else {
                stay_paused = true;
            }
        } else if (!stay_paused) {
            start_playback(reverse);
        }
    });
    connect(flow, &VTimelineFlow::online_reached, this, [this] { go_online(); });
    connect(flow, &VTimelineFlow::date_time_selected, this, [this](QDateTime t, bool) {
        if (t.msecsTo(flow->live_time()) > 1000) {
            online_ = false;
            emit controls_changed();
            emit archive();
        } else {
            enter_online();
        }
    });
    connect(flow, &VTimelineFlow::need_events, this, [this] { on_need_events(); });
    connect(flow, &VTimelineFlow::need_records, this, [this] { on_need_records(); });
}

void VTimelineController::setup_scale(const QDateTime& centre, uint span_seconds)
{
    flow->setup_scale(centre, span_seconds, &events_to);
}

void VTimelineController::enter_online()
{
    reverse = false;
    online_ = true;
    playing = true;
    speed_ = 1.0;
    emit controls_changed();
    emit online();
}

void VTimelineController::switch_to_online()
{
    enter_online();
}

void VTimelineController::switch_to_archive()
{
    online_ = false;
    emit controls_changed();
    emit archive();
}

void VTimelineController::go_online()
{
    enter_online();
    emit play();
    emit date_time_selected(QDateTime(), false);
}

void VTimelineController::play_online()
{
    reverse = false;
    online_ = true;
    playing = true;
    emit controls_changed();
    emit online();
    emit play();
}

void VTimelineController::pause_playback()
{
    playing = false;
    online_ = false;
    emit controls_changed();
    emit archive();
    emit pause();
}

void VTimelineController::toggle_play(bool r)
{
    if (playing && reverse == r)
        pause_playback();
    else
        start_playback(r);
}

void VTimelineController::start_playback(bool r)
{
    playing = true;
    reverse = r;
    if (r) {
        online_ = false;
        emit controls_changed();
        emit archive();
    } else {
        emit controls_changed();
    }
    emit play();
    emit date_time_selected(flow->position(), reverse);
}

void VTimelineController::step_second(bool forward)
{
    if (playing)
        pause_playback();
    const QDateTime t = flow->position().addMSecs(forward ? 1000 : -1000);
    // A forward step that would reach the live time only pauses.
    if (!forward || t < translation_time) {
        emit rewind_mode(true);
        emit rewind_process(t);
        emit rewind_mode(false);
        flow->update_position(t, true);
    }
}

void VTimelineController::set_speed(double value)
{
    speed_ = value;
    emit speed_changed(value);
}

void VTimelineController::set_controls_state(bool p, bool r, double s)
{
    playing = p;
    reverse = r;
    if (!online_) {
        speed_ = s;
        emit controls_changed();
    }
}

void VTimelineController::set_translation_time(const QDateTime& time)
{
    translation_time = time;
    flow->set_live_time(time);
}

void VTimelineController::set_date_time(const QDateTime& time)
{
    flow->update_position(time, true);
    position = time;
}

void VTimelineController::update_datetime(const QDateTime& time)
{
    flow->update_position(time, playing);
    position = time;
    // Forward playback within a second of live rejoins the live stream.
    if (position.msecsTo(translation_time) < 1000 && !online_ && !reverse && playing)
        switch_to_online();
}

void VTimelineController::next_event()
{
    flow->next_event(QDateTime());
}

void VTimelineController::previous_event()
{
    flow->previous_event(QDateTime());
}

void VTimelineController::add_sorted_events(uint camera_id, map* events, const common::camera::ident& of)
{
    if (camera_id != camera.id || (of.is_valid() && of.server != camera.server))
        return;
    flow->set_events(events);
    flow->update_position(flow->position(), false);
}

void VTimelineController::add_sorted_records(const common::camera::ident& of, map* records)
{
    if (of.id != camera.id || of.server != camera.server)
        return;
    flow->set_records(records);
    flow->update_position(flow->position(), false);
}

void VTimelineController::set_current_camera(const common::camera::ident& c)
{
    if (c == camera)
        return;
    camera = c;
    flow->set_camera(c);
    flow->set_events(nullptr);
    flow->set_records(nullptr);
    if (!c.is_valid()) {
        events_from = events_to = records_from = records_to = QDateTime();
        return;
    }
    const QDateTime left = flow->left_time();
    const QDateTime live = flow->live_time();
    events_from = records_from = left;
    events_to = records_to = live;
    if (online_) {
        emit need_events({c}, left, live);
        emit need_records(c, left, live);
        return;
    }
    // A window symmetric around the position.
    const qint64 g = left.secsTo(flow->position());
    const QDateTime to = flow->position().addSecs(g);
    emit need_events({c}, left, to);
    emit need_records(c, left, to);
}

void VTimelineController::on_need_events()
{
    if (!camera.is_valid())
        return;
    const common::camera::ident_list list{camera};
    const QDateTime left = flow->left_time();
    const QDateTime live = flow->live_time();
    if (left < events_from) {
        emit need_events(list, left, events_from);
        events_from = left;
    }
    if (events_to.secsTo(live) > 60) {
        emit need_events(list, events_to, live);
        events_to = live;
    }
}

void VTimelineController::on_need_records()
{
    if (!camera.is_valid())
        return;
    const QDateTime left = flow->left_time();
    const QDateTime live = flow->live_time();
    if (left < records_from) {
        emit need_records(camera, left, records_from);
        records_from = left;
    }
    if (records_to.secsTo(live) > 60) {
        emit need_records(camera, records_to, live);
        records_to = live;
    }
}
