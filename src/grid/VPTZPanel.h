// The PTZ pad of a camera cell: four arrows, zoom in and out, the camera tour
// buttons and a close button. It only reports presses and releases.
#pragma once

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class QPushButton;
class VHoldButton;

namespace utils {
class clock;
}

class VPTZPanel : public QWidget
{
    Q_OBJECT

public:
    enum direction { down = 0, left = 1, right = 2, up = 3 };
    Q_ENUM(direction)

    // The arrows and the zoom buttons report a release no sooner than this after
    // their press, so that the camera moves at least that long.
    static constexpr int min_hold_ms = 500;
    static constexpr int button_side = 36;
    static constexpr int icon_side = 24;
    static constexpr int panel_side = 184;

    // The hold times run on `clock` (nullptr: the system clock).
    explicit VPTZPanel(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~VPTZPanel() override;

    // 0: the movement group, 1: the tour group; a group is shown exactly when listed.
    void set_features(const QList<int>& features);
    QList<int> features() const { return m_features; }

signals:
    void closing();
    void moving(bool started, VPTZPanel::direction dir);
    void pause();
    void play();
    void restart();
    void zooming(bool started, bool in);

private slots:
    void on_close_btn_clicked();
    void on_up_btn_pressed(bool pressed);
    void on_down_btn_pressed(bool pressed);
    void on_left_btn_pressed(bool pressed);
    void on_right_btn_pressed(bool pressed);
    void on_zoom_in_btn_pressed(bool pressed);
    void on_zoom_out_btn_pressed(bool pressed);
    void on_play_btn_clicked();
    void on_pause_btn_clicked();
    void on_restart_btn_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* move_group = nullptr;
    QWidget* tour_group = nullptr;
    QList<int> m_features;
};
