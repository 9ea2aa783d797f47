// The dialog of the timelines' calendar buttons: a month calendar that marks the
// days with archive, a time field, and the buttons "Выбрать" and "Отмена".
#pragma once

#include "core/utils/clock.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QDialog>

class QPushButton;
class QTimeEdit;
class VCalendar;

class SelectDateTimeDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows the date and the wall-clock time of initial; clock: the calendar's
    // (nullptr: the system clock).
    explicit SelectDateTimeDialog(const QDateTime& initial, QWidget* parent = nullptr,
                                  utils::clock* clock = nullptr);

    // The days on which these cameras have archive are marked.
    void set_cameras(const common::camera::ident_list& cameras);
    // The chosen date and time, read as wall-clock time at the UTC offset (or in
    // the time zone) of the initial moment: unchanged, it is that same moment.
    QDateTime selected_date_time() const;

    VCalendar* calendar_widget() const { return calendar; }

public slots:
    void on_select_btn_clicked();
    void on_cancel_btn_clicked();

private:
    QDateTime initial;
    VCalendar* calendar = nullptr;
    QTimeEdit* time = nullptr;
    QPushButton* select_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
};
