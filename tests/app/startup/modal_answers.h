// Answers the modal windows that the code under test opens, one after another, as
// a user would, and remembers what each showed.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>

class QWebEngineView;
class QWidget;

namespace startup_test {

struct modal_record {
    QString class_name;
    QString title;
    QString text;          // message boxes only
    int icon = 0;          // QMessageBox::Icon
    int buttons = 0;       // QMessageBox::StandardButtons
};

class modal_answers : public QObject
{
    Q_OBJECT

public:
    // Actions, one per window in order: "accept", "reject" (a dialog's first
    // accepting button, Ok or Save, and its first rejecting one, Cancel), "ok",
    // "yes", "no" (a message box's button), "escape" (the Escape key), "close" (the
    // window's close button), "button:<text>" (the button whose text starts so),
    // "none" (left to the inspector). A frameless window that runs a dialog is answered
    // through that dialog. A window beyond the list is closed and recorded too. A
    // dialog that is shown again after a box it opened counts as a window of its own.
    explicit modal_answers(const QStringList& actions);

    // Called with each window before it is answered.
    void set_inspector(std::function<void(QWidget* window)> inspect) { inspector = std::move(inspect); }

    QList<modal_record> seen;

private:
    void poll();

    QStringList pending;
    std::function<void(QWidget*)> inspector;
    QPointer<QWidget> current;
    bool busy = false;
    QTimer timer;
};

// Result of a script run in the view's page once its content has loaded
// (document complete with a non-empty body); an invalid value after 20 s.
QVariant page_value(QWebEngineView* view, const QString& script);

} // namespace startup_test
