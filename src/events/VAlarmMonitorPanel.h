// The top bar of the alarm monitor screen: the grid size and display time lists,
// the number of queued events (and of those a full queue dropped) with the
// next-events and clear buttons, a notice while the sound cannot play, the state of
// the connection to the event server, the settings and full-screen buttons. It holds
// no state of the screen: clicks and choices become signals, the screen's calls
// become what the bar shows.
#pragma once

#include "widgets/VTopFloatingPanel.h"

#include <QtCore/QtGlobal>

#include <cstddef>

class QComboBox;
class QLabel;
class QToolButton;

class VAlarmMonitorPanel : public VTopFloatingPanel
{
    Q_OBJECT

public:
    explicit VAlarmMonitorPanel(QWidget* parent = nullptr);

    // The queue label and both queue buttons show only for a count other than 0.
    void set_queue_count(qint64 count);
    // The events the full queue let go, oldest first, since it was last cleared: a
    // label shown only for a count other than 0.
    void set_dropped_count(qint64 count);
    // "Звук недоступен" while the alarm sound cannot play, hidden otherwise.
    void set_sound_lost(bool lost);
    // The connection mark: property "online", its icon and tooltip.
    void set_sse_status(bool connected);
    // Selects the items carrying the values; a value no item carries leaves its
    // list as it was. Emits nothing.
    void set_selection(uint side, uint seconds);
    // Checks or unchecks the full-screen button without emitting fullscreen.
    void setFullscreenChecked(bool checked) override;

    QComboBox* grid_size_box() const { return grid_size; }
    QComboBox* display_time_box() const { return display_time; }
    QLabel* queue_label() const { return queue_info; }
    QLabel* dropped_label() const { return dropped_info; }
    QLabel* sse_label() const { return sse_status; }
    QLabel* sound_label() const { return sound_info; }
    QToolButton* next_events_button() const { return next_events_btn; }
    QToolButton* clear_events_button() const { return clear_events_btn; }
    QToolButton* settings_button() const { return settings_btn; }
    QToolButton* fullscreen_button() const { return fullscreen_btn; }

signals:
    void clear_events();
    void display_time_changed(uint seconds);
    void grid_changed(size_t side);
    void next_events();
    void settings();

private slots:
    void on_clear_events_btn_clicked();
    void on_display_time_activated(int index);
    void on_grid_size_activated(int index);
    void on_next_events_btn_clicked();
    void on_settings_btn_clicked();
    void on_fullscreen_btn_clicked();

private:
    QComboBox* grid_size;
    QComboBox* display_time;
    QLabel* queue_info;
    QLabel* dropped_info;
    QToolButton* next_events_btn;
    QToolButton* clear_events_btn;
    QLabel* sound_info;
    QLabel* sse_status;
    QToolButton* settings_btn;
    QToolButton* fullscreen_btn;
};
