// The window of an incoming door call: it rings, shows the caller's camera live in a
// one-cell grid under the camera's name, and offers reject, open-door and accept.
// Frameless; dragged by a press anywhere on it. A call without sound says so, and so
// does a ring that cannot sound. The ring is played by the program's sound player.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QPoint>
#include <QtWidgets/QDialog>

class QLabel;
class VElidedLabel;
class QPushButton;
class VGridView;

class IncomingCallWidget : public QDialog
{
    Q_OBJECT

public:
    // The ring, looped while the call rings.
    static QString ring_path() { return QStringLiteral(":/sounds/incoming-call.wav"); }

    explicit IncomingCallWidget(QWidget* parent = nullptr);
    // The ring stops with the window.
    ~IncomingCallWidget() override;

    // Starts the ring and shows the camera live (no timeline, no player buttons)
    // with its name, "Неизвестно" when its server does not know it.
    void set_caller(const common::camera::ident& camera);

    // Says "Звук недоступен" under the caller's name (or hides it): the call has no
    // sound device, or lost its sound. The buttons work all the same.
    void set_sound_missing(bool missing);
    bool sound_missing() const;
    // The call ended on the SIP side: the ring stops, answering is offered no more and
    // the reason shows under the caller's name.
    void show_ended(const QString& reason);

    VGridView* grid_view() const { return grid; }
    // The window asks the sound player to ring.
    bool ringing() const { return ring != 0; }

signals:
    void accept_call();
    void reject_call();
    void open_door();
    // The window is being closed, by any means.
    void closed();

public slots:
    void on_accept_btn_clicked();
    void on_reject_btn_clicked();
    void on_open_btn_clicked();
    // Escape closes the window like any other close.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void build();
    void stop_ring();
    void show_sound_label();

    QWidget* overlay = nullptr;
    VElidedLabel* caller_label = nullptr;
    QLabel* sound_label = nullptr;
    QWidget* bottom_panel = nullptr;
    QPushButton* reject_btn = nullptr;
    QPushButton* open_btn = nullptr;
    QPushButton* accept_btn = nullptr;
    quint64 ring = 0; // the player's ring, 0: none
    bool call_sound_missing = false;
    bool ring_sound_lost = false;
    bool call_ended = false; // the label tells why the call ended
    VGridView* grid = nullptr;
    bool dragging = false;
    QPoint drag_offset;
};
