// A date field that opens the archive calendar in a popup under itself when it is
// clicked or tabbed into with the user's Tab key, and keeps the field and the
// calendar in step.
#pragma once

#include "core/utils/clock.h"
#include "common/camera/ident.h"

#include <QtWidgets/QDateEdit>

class PopupFrame;
class VCalendar;

class VDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    // clock: the calendar's (nullptr: the system clock).
    explicit VDateEdit(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // The cameras whose archive days the calendar marks.
    void set_cameras(const common::camera::ident_list& cameras);
    // Shows the calendar at the field's date, directly under the field.
    void show_calendar();

    VCalendar* calendar() const { return calendar_; }
    QWidget* popup() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    PopupFrame* popup_ = nullptr;
    VCalendar* calendar_ = nullptr;
};
