#include "widgets/dialog_runners.h"

#include "core/utils/program_end.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

namespace widgets {

namespace {

dialog_runners& installed()
{
    static dialog_runners runners;
    return runners;
}

QMessageBox::StandardButton show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button, Qt::TextFormat format)
{
    // The program ends: no box is shown, the one that changes nothing is the answer.
    if (utils::program_end::ending())
        return utils::program_end::refused_answer(buttons);
    // A copy: the runner may install others while it runs.
    const dialog_runners::message_runner runner = installed().message;
    if (runner)
        return runner(parent, icon, title, text, buttons, default_button);
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(format);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

dialog_runners dialog_runners::install(dialog_runners replacement)
{
    dialog_runners previous = std::move(installed());
    installed() = std::move(replacement);
    return previous;
}

QMessageBox::StandardButton dialog_runners::run_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                        const QString& text, QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton default_button)
{
    return show_message(parent, icon, title, text, buttons, default_button, Qt::PlainText);
}

QMessageBox::StandardButton dialog_runners::run_rich_message(QWidget* parent, QMessageBox::Icon icon,
                                                             const QString& title, const QString& html,
                                                             QMessageBox::StandardButtons buttons,
                                                             QMessageBox::StandardButton default_button)
{
    return show_message(parent, icon, title, html, buttons, default_button, Qt::RichText);
}

int dialog_runners::run_box(QMessageBox* box)
{
    if (utils::program_end::ending())
        return utils::program_end::refused_answer(box->standardButtons());
    const box_runner runner = installed().box;
    return runner ? runner(box) : box->exec();
}

QAction* dialog_runners::run_menu(QMenu* menu, const QPoint& global_pos)
{
    if (utils::program_end::ending())
        return nullptr;
    const menu_runner runner = installed().menu;
    return runner ? runner(menu, global_pos) : menu->exec(global_pos);
}

QString dialog_runners::run_save_path(QWidget* parent, const QString& caption, const QString& suggested,
                                      const QString& filter)
{
    if (utils::program_end::ending())
        return QString();
    const save_path_runner runner = installed().save_path;
    return runner ? runner(parent, caption, suggested, filter)
                  : QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString dialog_runners::run_open_path(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter)
{
    if (utils::program_end::ending())
        return QString();
    const open_path_runner runner = installed().open_path;
    return runner ? runner(parent, caption, start, filter)
                  : QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString dialog_runners::run_folder(QWidget* parent, const QString& caption, const QString& start)
{
    if (utils::program_end::ending())
        return QString();
    const folder_runner runner = installed().folder;
    return runner ? runner(parent, caption, start)
                  : QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

} // namespace widgets
