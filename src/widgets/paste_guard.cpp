#include "widgets/paste_guard.h"

#include "widgets/dialog_runners.h"
#include "widgets/offered_text_size.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>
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
    if (text.size() <= insert_piece) {
        field->insertPlainText(text);
        field->ensureCursorVisible();
        return true;
    }
    remaining = text;
    inserted = 0;
    insert_at = field->textCursor();
    insert_at.beginEditBlock();
    insert_at.removeSelectedText();
    insert_at.endEditBlock();
    // Nothing may read or change the field before the whole text is in (an accepted
    // dialog would take half of it): the input to its window is held back meanwhile.
    qApp->installEventFilter(this);
    insert_next_piece();
    return true;
}

void paste_guard::insert_next_piece()
{
    int end = std::min(inserted + insert_piece, int(remaining.size()));
    // A piece ends after a line break: each piece adds whole blocks, laid out and
    // coloured once (a line longer than a piece goes in whole, as one piece).
    if (end < remaining.size()) {
        const int line_end = remaining.lastIndexOf(QLatin1Char('\n'), end - 1);
        const int next_end = line_end >= inserted ? line_end : remaining.indexOf(QLatin1Char('\n'), end);
        end = next_end < 0 ? int(remaining.size()) : next_end + 1;
    }
    // One undo step for the whole paste.
    if (inserted == 0)
        insert_at.beginEditBlock();
    else
        insert_at.joinPreviousEditBlock();
    insert_at.insertText(remaining.mid(inserted, end - inserted));
    insert_at.endEditBlock();
    inserted = end;
    if (inserted < remaining.size()) {
        QTimer::singleShot(0, this, [this] { insert_next_piece(); });
        return;
    }
    remaining = QString();
    qApp->removeEventFilter(this);
    field->setTextCursor(insert_at);
    field->ensureCursorVisible();
}

void paste_guard::paste_clipboard()
{
    if (inserting() || probing)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        paste_offered(offered_size_unknown);
        return;
    }
    // Another program's text comes through the system, all of it before Qt hands
    // any over, the window held meanwhile (a 220 MB text took 4 to 10 s and left
    // hundreds of megabytes behind): its size is asked first, on a connection of
    // its own away from this thread.
    probing = true;
    const QPointer<paste_guard> self(this);
    QThreadPool::globalInstance()->start([self] {
        const qint64 bytes = offered_text_bytes(QByteArray(), probe_timeout_ms);
        QMetaObject::invokeMethod(
            qApp,
            [self, bytes] {
                if (self)
                    self->paste_offered(bytes);
            },
            Qt::QueuedConnection);
    });
}

void paste_guard::paste_offered(qint64 bytes)
{
    probing = false;
    if (field->isReadOnly())
        return;
    // An owner that does not state the size in time would not hand the text over
    // in time either (Qt waits as long), and UTF-8 takes at most three bytes for a
    // character of the field (a UTF-16 unit): more than three times the room in
    // bytes cannot fit.
    if (bytes == offered_size_late || (bytes >= 0 && bytes / 3 > bound - length_with(QString()))) {
        refuse(not_received);
        return;
    }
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

bool paste_guard::is_held_input(QObject* watched, QEvent* event) const
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Close: {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == field->window();
    }
    default:
        return false;
    }
}

bool paste_guard::eventFilter(QObject* watched, QEvent* event)
{
    if (inserting() && is_held_input(watched, event))
        return true;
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
