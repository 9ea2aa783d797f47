// A report page of the main server in a floating window. It goes full screen with
// its top-level window, records its url for the next start and passes the page's
// requests to open cameras on.
#pragma once

#include "common/camera/ident.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QDateTime>

class web_view;

class VFloatingReport : public VFullscreenableWidget, public mixins::floating_window
{
    Q_OBJECT

public:
    explicit VFloatingReport(QWidget* parent = nullptr);

    // The page (object name "report").
    web_view* page() const { return report; }
    // Records the url and opens it on the main server.
    void open_url(const QString& url);

    bool is_fullscreen() const override;
    // The geometry only; a saved full-screen state is not restored.
    void restore(const ::settings::structures::floating_window& record) override;
    // Nothing: full screen comes from the window's own controls.
    void set_fullscreen(bool fullscreen) override;
    ::settings::structures::floating_window save() const override;

signals:
    void floating_cameras_requested(QWidget* const parent, common::camera::ident_list cameras, QDateTime date);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    web_view* report;
};
