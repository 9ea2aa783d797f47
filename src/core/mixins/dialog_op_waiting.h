// Base of a dialog that runs a long operation (sending a report, signing in):
// while it waits, its controls are disabled and its title counts the seconds as
// "[<operation>] <n>с". The dialog refuses to close while `waiting` is set and
// calls warn_busy instead.
#pragma once

#include <QtCore/QString>
#include <QtCore/QTimer>

class QDialog;
class QWidget;

namespace mixins {

class dialog_op_waiting
{
public:
    dialog_op_waiting(QDialog* dialog, QString operation_text);
    virtual ~dialog_op_waiting();
    dialog_op_waiting(const dialog_op_waiting&) = delete;
    dialog_op_waiting& operator=(const dialog_op_waiting&) = delete;

    // Tells the user to wait (the dialog's close handling calls it).
    virtual void warn_busy() = 0;
    virtual void disable_controls() = 0;
    virtual void enable_controls() = 0;

    // The dialog's normal title, shown again when waiting ends.
    void set_title(const QString& normal_title);
    // Disables the controls, shows "[<operation>] 1с" at once and counts on every second.
    void begin_waiting();
    // One tick: the next second in the title while waiting, else the normal title.
    void update_title();
    // Stops counting, enables the controls and restores the normal title; the
    // next operation counts from 1 again. Harmless when not waiting.
    void end_waiting();

protected:
    // The counting interval (1000 ms); tests shorten it.
    void set_tick_interval(int ms);

    int seconds = 0;
    QTimer timer;
    QWidget* dialog = nullptr;
    QString title;
    bool waiting = false;
    QString operation_text;
};

} // namespace mixins
