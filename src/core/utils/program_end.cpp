#include "core/utils/program_end.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

namespace utils {

namespace {

bool is_modal_window(const QWidget* widget)
{
    if (!widget->isWindow() || !widget->isVisible())
        return false;
    return qobject_cast<const QMenu*>(widget) || widget->isModal() || widget->windowModality() != Qt::NonModal;
}

void close_window(QWidget* window)
{
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        box->done(program_end::refused_answer(box->standardButtons()));
    } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->done(QDialog::Rejected);
    } else {
        window->close();
    }
    // A window that refused to close goes out of sight all the same.
    if (window->isVisible())
        window->hide();
}

} // namespace

program_end::program_end()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

program_end* program_end::instance()
{
    static program_end* const made = new program_end();
    return made;
}

bool program_end::ending()
{
    return instance()->is_set();
}

void program_end::begin()
{
    set();
    close_modal_windows();
    if (!filtering && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        filtering = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
}

void program_end::tie(QProcess* child)
{
    if (ending()) {
        end_child(child);
        return;
    }
    const QPointer<QProcess> tied(child);
    connect(this, &stop_switch::stopped, child, [this, tied] {
        if (tied)
            end_child(tied);
    });
}

void program_end::end_child(QProcess* child)
{
    if (child->state() == QProcess::NotRunning)
        return;
    child->terminate();
    QTimer::singleShot(child_end_wait_ms, child, [child] {
        if (child->state() != QProcess::NotRunning)
            child->kill();
    });
}

void program_end::close_modal_windows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (is_modal_window(window))
            close_window(window);
    }
}

QMessageBox::StandardButton program_end::refused_answer(QMessageBox::StandardButtons buttons)
{
    for (const QMessageBox::StandardButton answer :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::NoToAll, QMessageBox::Abort, QMessageBox::Close,
          QMessageBox::Ignore, QMessageBox::Discard, QMessageBox::Ok}) {
        if (buttons.testFlag(answer))
            return answer;
    }
    return QMessageBox::NoButton;
}

bool program_end::eventFilter(QObject* watched, QEvent* event)
{
    // A modal window or menu that shows after the end began (its exec already runs or
    // is about to): closed from its own event loop, once that runs.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            const QPointer<QWidget> shown(widget);
            QTimer::singleShot(0, this, [shown] {
                if (shown && is_modal_window(shown))
                    close_window(shown);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace utils
