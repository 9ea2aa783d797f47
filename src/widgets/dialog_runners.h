#pragma once

#include <QtWidgets/QMessageBox>
#include <QtCore/QString>

#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace widgets {

// How windows ask, warn, offer menus and ask for a file to write. Every window goes
// through these instead of running QMessageBox, QMenu::exec or QFileDialog itself, so
// that tests answer them without a modal loop. An empty member runs the real dialog.
// Once the program ends (utils::program_end) none is shown: a box gets the answer that
// changes nothing, a menu none, a file choice is cancelled.
struct dialog_runners {
    using message_runner = std::function<QMessageBox::StandardButton(
        QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)>;
    // The chosen action, or nullptr when the menu was dismissed.
    using menu_runner = std::function<QAction*(QMenu* menu, const QPoint& global_pos)>;
    // The chosen path, or empty when cancelled.
    using save_path_runner = std::function<QString(QWidget* parent, const QString& caption,
                                                   const QString& suggested, const QString& filter)>;
    // An existing file to open, or empty when cancelled.
    using open_path_runner = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                                   const QString& filter)>;
    // An existing folder (folders only shown), or empty when cancelled.
    using folder_runner = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    // A message box its caller has set up (informative text, renamed buttons): the
    // pressed standard button, as QMessageBox::exec returns it.
    using box_runner = std::function<int(QMessageBox* box)>;

    message_runner message;
    menu_runner menu;
    save_path_runner save_path;
    open_path_runner open_path;
    folder_runner folder;
    box_runner box;

    // Replaces the process-wide runners; returns the previous ones.
    static dialog_runners install(dialog_runners replacement);

    // The box shows text as written (plain): a text may carry a server's or a peer's
    // words, which Qt would otherwise take as HTML when they look like it.
    static QMessageBox::StandardButton run_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    // The same with text as HTML: every outside word in it must be escaped.
    static QMessageBox::StandardButton run_rich_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                        const QString& html,
                                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QAction* run_menu(QMenu* menu, const QPoint& global_pos);
    static QString run_save_path(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter);
    static QString run_open_path(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter);
    static QString run_folder(QWidget* parent, const QString& caption, const QString& start);
    static int run_box(QMessageBox* box);
};

} // namespace widgets
