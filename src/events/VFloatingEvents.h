// The events journal in a floating window of its own, saved and restored with the
// other floating windows.
#pragma once

#include "common/camera/ident.h"
#include "db/events/event_filter.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QDateTime>

class VEvents;

class VFloatingEvents : public VFullscreenableWidget, public mixins::floating_window
{
    Q_OBJECT

public:
    explicit VFloatingEvents(QWidget* parent = nullptr);

    // The journal (object name "events").
    VEvents* journal() const { return events; }
    void apply_filter(const db::events::event_filter& filter);

    bool is_fullscreen() const override;
    // The geometry only; a saved full-screen state is not restored.
    void restore(const ::settings::structures::floating_window& record) override;
    // Nothing: full screen comes from the window's own controls.
    void set_fullscreen(bool fullscreen) override;
    ::settings::structures::floating_window save() const override;

signals:
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VEvents* events;
};
