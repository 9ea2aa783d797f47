// The archive playback buttons of a camera cell: previous event, one second back,
// reverse play, speed, play/pause, one second forward, next event and online. The
// controls only emit what the user asks for and show what their owner pushes in.
#pragma once

#include <QtCore/QPair>
#include <QtCore/QVector>
#include <QtWidgets/QWidget>

class QPushButton;

class VPlaybackControls : public QWidget
{
    Q_OBJECT

public:
    // The speeds of the speed menu, (label, speed), slowest first.
    static const QVector<QPair<QString, double>>& speed_table();

    explicit VPlaybackControls(QWidget* parent = nullptr);

    // The one-second buttons are shown exactly while not compact.
    void set_compact(bool compact);
    bool is_compact() const { return compact; }
    void set_playing(bool playing);
    void set_reverse_playing(bool playing);
    void set_online_enabled(bool enabled);
    void set_speed_enabled(bool enabled);
    // Stores the speed; the button shows its table label, or keeps its text for a
    // speed that is not in the table.
    void set_speed(double speed);
    double speed() const { return current_speed; }

signals:
    void prev_event_clicked();
    void next_event_clicked();
    void prev_sec_clicked();
    void next_sec_clicked();
    void play_pause_clicked();
    void rev_play_clicked();
    void online_clicked();
    void speed_changed(double speed);

public slots:
    void on_prev_event_btn_clicked();
    void on_next_event_btn_clicked();
    void on_prev_sec_btn_clicked();
    void on_next_sec_btn_clicked();
    void on_play_pause_btn_clicked();
    void on_rev_play_btn_clicked();
    void on_online_btn_clicked();
    // Opens the speed menu under the button and waits for the choice.
    void on_speed_btn_clicked();
    void on_play_pause_btn_toggled(bool checked);
    void on_rev_play_btn_toggled(bool checked);

private:
    // The menu's choice of a table speed.
    void choose_speed(double speed);

    bool compact = true;
    double current_speed = 1.0;
    QPushButton* prev_event_btn = nullptr;
    QPushButton* prev_sec_btn = nullptr;
    QPushButton* rev_play_btn = nullptr;
    QPushButton* speed_btn = nullptr;
    QPushButton* play_pause_btn = nullptr;
    QPushButton* next_sec_btn = nullptr;
    QPushButton* next_event_btn = nullptr;
    QPushButton* online_btn = nullptr;
};
