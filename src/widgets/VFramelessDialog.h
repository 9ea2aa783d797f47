// Runs dialogs and shows floating views inside frameless windows, so that they keep
// the client's look: `exec` runs a QDialog modally in its own event loop and returns
// its result, `show` puts any widget into a new floating window. With the system
// title bar both fall back to plain Qt.
#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

class QDialog;
class QWidget;
class VFramelessCentralWidget;
class VFramelessWindow;

class VFramelessDialog : public QObject
{
    Q_OBJECT

public:
    // Runs the dialog modally; returns its result (a message box's pressed standard
    // button), 0 without an owner (none given, none found), then nothing shows.
    // `geometry` and `maximised` (either may be null) give the window's last
    // geometry and state and take the new ones after the run.
    static int exec(QDialog* dialog, QWidget* owner, VFramelessCentralWidget* alignment_source,
                    QWidget* left_widget, QWidget* right_widget, bool title_visible, bool resizable,
                    QRect* geometry = nullptr, bool* maximised = nullptr);
    // exec with the title shown, resizable, without title-bar widgets.
    static int execDefault(QDialog* dialog, QWidget* owner, QRect* geometry = nullptr, bool* maximised = nullptr);
    // Shows the widget in a new frameless floating window ("FloatingWindow") that is
    // deleted with the widget when it closes.
    static void show(QWidget* widget, QWidget* owner, VFramelessCentralWidget* alignment_source = nullptr,
                     QWidget* left_widget = nullptr, QWidget* right_widget = nullptr, bool title_visible = true);
    // Centres the window on the owner, inside the available area of the owner's screen.
    static void centerOnOwner(QWidget* window, QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VFramelessDialog() = default;
    int run(QDialog* dialog, VFramelessWindow* window, QWidget* owner, bool resizable, QRect* geometry,
            bool* maximised);
    void place();

    QEventLoop loop;
    QPointer<QDialog> dialog;
    QPointer<VFramelessWindow> window;
    QPointer<QWidget> owner;
    bool resizable = false;
    bool message_box = false;
    QRect* geometry = nullptr;
    bool* maximised = nullptr;
};
