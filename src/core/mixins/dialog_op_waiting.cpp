#include "core/mixins/dialog_op_waiting.h"

#include <QtWidgets/QDialog>

namespace mixins {

dialog_op_waiting::dialog_op_waiting(QDialog* waiting_dialog, QString text)
    : dialog(waiting_dialog)
    , operation_text(std::move(text))
{
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, [this] { update_title(); });
}

dialog_op_waiting::~dialog_op_waiting() = default;

void dialog_op_waiting::set_title(const QString& normal_title)
{
    title = normal_title;
}

void dialog_op_waiting::begin_waiting()
{
    disable_controls();
    waiting = true;
    update_title();
    timer.start();
}

void dialog_op_waiting::update_title()
{
    if (waiting) {
        ++seconds;
        if (dialog)
            dialog->setWindowTitle(QStringLiteral("[%1] %2с").arg(operation_text).arg(seconds));
    } else {
        if (dialog)
            dialog->setWindowTitle(title);
        seconds = 0;
    }
}

void dialog_op_waiting::end_waiting()
{
    timer.stop();
    enable_controls();
    waiting = false;
    if (dialog)
        dialog->setWindowTitle(title);
    seconds = 0;
}

void dialog_op_waiting::set_tick_interval(int ms)
{
    timer.setInterval(ms);
}

} // namespace mixins
