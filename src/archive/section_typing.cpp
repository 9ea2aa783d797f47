#include "archive/section_typing.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>

namespace archive {

namespace {

bool is_digit(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return text.size() == 1 && text.at(0).isDigit();
}

} // namespace

section_typing::section_typing(QDateTimeEdit* edit, QLineEdit* line)
    : QObject(edit)
    , edit(edit)
    , line(line)
{
}

void section_typing::install(QDateTimeEdit* edit)
{
    auto* line = edit->findChild<QLineEdit*>();
    if (!line)
        return;
    auto* watch = new section_typing(edit, line);
    edit->installEventFilter(watch);
    line->installEventFilter(watch);
}

bool section_typing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != edit)
            break;
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (!is_digit(key)) {
            // Shift alone leaves the typing as it is.
            if (key.key() != Qt::Key_Shift)
                typing = false;
            break;
        }
        if (!typing && edit->currentSectionIndex() >= 0) {
            // The whole text chosen (Ctrl+A) starts from the first section.
            if (line->hasSelectedText() && line->selectedText() == line->text())
                edit->setCurrentSectionIndex(0);
            if (!line->hasSelectedText() || line->selectedText() == line->text())
                edit->setSelectedSection(edit->currentSection());
        }
        typing = true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        typing = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace archive
