// The program's end asked by a signal (the desktop's logout, Ctrl+C, a closed
// terminal): every wait, box and modal window of the program ends at once, and none
// opens afterwards.
#pragma once

#include "core/utils/stop_switch.h"

#include <QtWidgets/QMessageBox>

class QProcess;

namespace utils {

// Process-wide, reached through instance(). Its switch, once set by begin(), ends the
// waits tied to it: every blocking API request ends at once and those that follow fail
// unsent; the shared dialog helpers show no box; every modal dialog, message box and
// menu open on the GUI thread is closed, and one that shows later is closed as it
// shows; the child processes tied to it are ended. The program's own windows are left
// to their owners, which save what they keep as they close.
class program_end : public stop_switch
{
    Q_OBJECT

public:
    // How long a tied child has after SIGTERM before it is killed.
    static constexpr int child_end_wait_ms = 500;

    static program_end* instance();
    // The program is ending (any thread).
    static bool ending();

    // Starts the end; a later call only closes again what opened meanwhile. GUI thread.
    void begin();
    // The child ends with the program: SIGTERM as the end begins (at once when it has
    // begun), SIGKILL child_end_wait_ms later when it still runs.
    void tie(QProcess* child);

    // Closes every visible modal window and menu of the GUI thread: a box as with its
    // escape button (refused_answer of its buttons), a dialog rejected.
    static void close_modal_windows();
    // The answer a box gets when it is not shown or is closed by the end: the one that
    // changes nothing ("Отмена", "Нет", ...), else its only "Ок".
    static QMessageBox::StandardButton refused_answer(QMessageBox::StandardButtons buttons);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    program_end();
    void end_child(QProcess* child);

    bool filtering = false;
};

} // namespace utils
