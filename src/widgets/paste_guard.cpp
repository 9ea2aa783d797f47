#include "widgets/paste_guard.h"

#include "widgets/dialog_runners.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include <memory>

namespace widgets {

paste_guard::paste_guard(QPlainTextEdit* field, qint64 bound, refusal refuse)
    : QObject(field)
    , field(field)
    , bound(bound)
    , refuse(std::move(refuse))
{
    setObjectName(QStringLiteral("paste_guard"));
    field->installEventFilter(this);
    field->viewport()->installEventFilter(this);
}

qint64 paste_guard::length_with(const QString& text) const
{
    const QTextCursor cursor = field->textCursor();
    const qint64 present = field->document()->characterCount() - 1;
    return present - (cursor.selectionEnd() - cursor.selectionStart()) + text.size();
}

bool paste_guard::insert_checked(const QString& text)
{
    const qint64 length = length_with(text);
    if (length > bound) {
        refuse(length);
        return false;
    }
    field->insertPlainText(text);
    field->ensureCursorVisible();
    return true;
}

void paste_guard::paste_clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text(QClipboard::Clipboard);
    // Another program's text comes through the system, which gives up on one that
    // takes too long to hand over: it then reads as empty although text is offered.
    const QMimeData* offered =
        text.isEmpty() && !clipboard->ownsClipboard() ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (offered && offered->hasText()) {
        refuse(not_received);
        return;
    }
    insert_checked(text);
}

bool paste_guard::eventFilter(QObject* watched, QEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == field && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)
            && !field->isReadOnly()) {
            paste_clipboard();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (watched == field->viewport() || watched == field) {
            const auto* menu_event = static_cast<QContextMenuEvent*>(event);
            const std::unique_ptr<QMenu> menu(field->createStandardContextMenu(menu_event->pos()));
            if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
                paste->disconnect();
                connect(paste, &QAction::triggered, this, [this] { paste_clipboard(); });
            }
            widgets::dialog_runners::run_menu(menu.get(), menu_event->globalPos());
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == field->viewport() || watched == field) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() && drop->mimeData()->hasText()) {
                const qint64 length = length_with(drop->mimeData()->text());
                if (length > bound) {
                    drop->ignore();
                    refuse(length);
                    return true;
                }
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == field->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton
            && clipboard->supportsSelection() && !field->isReadOnly()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (length_with(text) > bound) {
                refuse(length_with(text));
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace widgets
