// The camera-control button of a camera cell: opens the PTZ pad (in the owner's
// layout or in a small window above the button) and sends the pad's presses and
// releases, and the cell's centring requests, to the camera's server.
#pragma once

#include "common/camera/ident.h"
#include "grid/VPTZPanel.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtWidgets/QPushButton>

#include <functional>

class PopupFrame;
class QVBoxLayout;

namespace utils {
class clock;
}

// GUI thread only. Every request to the server leaves from the send step or from
// centerAction without waiting for its reply: a slow reply never holds back the
// next command (the release's Stop leaves at its tick), and each leaves once.
class PtzButton : public QPushButton
{
    Q_OBJECT

public:
    // At most one queued command leaves per tick of this interval; the first tick
    // comes this long after a command is queued to an idle button.
    static constexpr int send_interval_ms = 50;
    // The popup stands this far above the button.
    static constexpr int popup_gap = 10;

    // (panel, shown, before): called before and after the panel is shown or hidden
    // in embedded mode.
    using placer_fn = std::function<void(QWidget* panel, bool shown, bool before)>;

    // The send step and the pad's hold times run on `clock` (nullptr: the system clock).
    explicit PtzButton(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~PtzButton() override;

    // A non-null container means embedded mode and must come with a placer; the
    // panel is then shown by the placer, otherwise in the popup.
    void set_container(QWidget* container, placer_fn placer);
    // The camera and what its server reported about its PTZ (the "ptz" and "zoom"
    // objects mapping each direction and phase to a text with "Action="). Commands
    // queued before keep the camera they were made for; so does the release of a
    // press made before.
    void set_ptz_info(const QJsonObject& info, const common::camera::ident& camera);
    // Zoom presses and releases from outside the pad (the cell's mouse wheel).
    void zoom_in(bool started);
    void zoom_out(bool started);

    // The pad is built when it is first shown (or asked for here); nullptr before.
    VPTZPanel* panel() const { return m_panel; }
    VPTZPanel* ensure_panel();
    QWidget* popup() const;
    bool optical_zoom() const { return m_optical_zoom; }
    // Commands waiting to be sent.
    int queued() const;

signals:
    // A zoom press for a camera without optical zoom: the cell zooms the picture.
    void digital_zoom(bool in);

public slots:
    // Asks the camera to centre on (x, y) of a w x h rectangle in a picture of iw x ih,
    // at once and ahead of the queue.
    void centerAction(int x, int y, int w, int h, int iw, int ih);
    void buttonClicked();
    void popupWasHidden();
    void on_m_panel_closing();
    void on_m_panel_moving(bool started, VPTZPanel::direction dir);
    void on_m_panel_zooming(bool started, bool in);
    void on_m_panel_pause();
    void on_m_panel_play();
    void on_m_panel_restart();

private:
    // Where a command goes: the camera and its information when it was made.
    struct target {
        common::camera::ident camera;
        QJsonObject info;
    };
    // One queued command: texts [command, value, phase(, parameters)] and its target.
    struct entry {
        QStringList texts;
        target to;
    };

    // Queues the command for the current camera; a release goes to the camera of
    // its press, should the camera have changed in between.
    void enqueue(const QStringList& texts);
    // The send step runs only while commands wait: a cell that sends nothing keeps
    // no timer running.
    void schedule_tick();
    void send_step();
    // Sends through the camera's server; nothing when the server is not registered.
    static void send(const common::camera::ident& camera, const QString& action, const QString& params);

    utils::clock* clock;
    VPTZPanel* m_panel = nullptr;
    PopupFrame* m_popup = nullptr;
    QVBoxLayout* popup_layout = nullptr;
    bool m_optical_zoom = false;
    // The pad's groups as the camera's information gives them.
    QList<int> features{0, 1};
    bool tick_pending = false; // guarded by queue_mutex
    placer_fn placer;
    QWidget* container = nullptr;
    common::camera::ident camera;
    QJsonObject info;
    mutable QMutex queue_mutex;
    QList<entry> commands; // guarded by queue_mutex
    // The target of each held press, by command and value ("ptz/up"); guarded by queue_mutex.
    QMap<QString, target> presses;
};
