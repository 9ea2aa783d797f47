#include "modal_answers.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace startup_test {

namespace {

QVariant run_script(QWebEnginePage* page, const QString& script)
{
    QVariant value;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant& result) {
        value = result;
        loop.quit();
    });
    loop.exec();
    return value;
}

// A frameless host window carries the dialog that it runs as its content.
QWidget* hosted_dialog(QWidget* window)
{
    if (qobject_cast<QDialog*>(window))
        return window;
    if (auto* dialog = window->findChild<QDialog*>())
        return dialog;
    return window;
}

void answer(QWidget* window, const QString& action)
{
    if (action == QLatin1String("none"))
        return;
    if (action.startsWith(QLatin1String("button:"))) {
        const QString text = action.mid(7);
        for (QAbstractButton* button : hosted_dialog(window)->findChildren<QAbstractButton*>()) {
            if (button->text().startsWith(text)) {
                button->click();
                return;
            }
        }
        window->close();
        return;
    }
    if (action == QLatin1String("close")) {
        window->close();
        return;
    }
    window = hosted_dialog(window);
    if (action == QLatin1String("escape")) {
        QTest::keyClick(window, Qt::Key_Escape);
    } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
        const QMap<QString, QMessageBox::StandardButton> buttons{
            {QStringLiteral("ok"), QMessageBox::Ok}, {QStringLiteral("yes"), QMessageBox::Yes}, {QStringLiteral("no"), QMessageBox::No}};
        if (QAbstractButton* button = box->button(buttons.value(action, QMessageBox::NoButton)))
            button->click();
        else
            box->close();
    } else if (auto* box = window->findChild<QDialogButtonBox*>()) {
        // The first button of the role: Ok or Save, Cancel or Close.
        const auto role = action == QLatin1String("accept") ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole;
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (!chosen && box->buttonRole(button) == role)
                chosen = button;
        }
        if (chosen)
            chosen->click();
        else
            window->close();
    } else {
        window->close();
    }
}

} // namespace

modal_answers::modal_answers(const QStringList& actions)
    : pending(actions)
{
    connect(&timer, &QTimer::timeout, this, &modal_answers::poll);
    timer.start(10);
}

void modal_answers::poll()
{
    QWidget* window = QApplication::activeModalWidget();
    if (busy || !window || (window == current && window->isVisible()))
        return;
    busy = true;
    current = window;
    modal_record record;
    QWidget* dialog = hosted_dialog(window);
    record.class_name = QString::fromLatin1(dialog->metaObject()->className());
    record.title = window->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        record.text = box->text();
        record.icon = box->icon();
        record.buttons = static_cast<int>(box->standardButtons());
    }
    seen << record;
    if (inspector)
        inspector(window);
    // Free before answering: a window that the answer opens (a box over a dialog
    // whose Save was refused) is answered from the nested loop it runs.
    busy = false;
    answer(window, pending.isEmpty() ? QStringLiteral("close") : pending.takeFirst());
}

QVariant page_value(QWebEngineView* view, const QString& script)
{
    const QString loaded = QStringLiteral(
        "document.readyState === 'complete' && document.body !== null && document.body.children.length > 0");
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (run_script(view->page(), loaded).toBool())
            return run_script(view->page(), script);
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return {};
}

} // namespace startup_test
