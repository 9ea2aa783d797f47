#include "archive/VTimeEdit.h"

#include "archive/VTimeSelect.h"
#include "archive/section_typing.h"
#include "archive/tab_key_watch.h"
#include "widgets/PopupFrame.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

// Digits and the keys that move or erase in the text; Escape, Enter, Tab and the
// arrows up and down stay with the popup.
bool types_into_field(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return key.matches(QKeySequence::SelectAll);
    const QString text = key.text();
    return text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char(':'));
}

} // namespace

VTimeEdit::VTimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
    popup_ = new PopupFrame(true, this);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    select_ = new VTimeSelect(popup_);
    layout->addWidget(select_);

    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    archive::section_typing::install(this);
    // The open popup takes the keyboard: what it is not using goes on to the field.
    popup_->installEventFilter(this);
    archive::tab_key_watch::start();
    // Both ways at once: a copy back ends where the value no longer changes.
    connect(select_, &VTimeSelect::changed, select_, [this](QTime time) { setTime(time); }, Qt::DirectConnection);
    connect(this, &QTimeEdit::timeChanged, select_, &VTimeSelect::set_time, Qt::DirectConnection);
}

QWidget* VTimeEdit::popup() const
{
    return popup_;
}

void VTimeEdit::open_popup()
{
    open_popup_at(mapToGlobal(QPoint(0, 0)));
}

void VTimeEdit::open_popup_at(QPoint field_corner)
{
    select_->set_time(time());
    popup_->move(field_corner.x(), field_corner.y() + height());
    popup_->show();
}

bool VTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup_ && event->type() == QEvent::KeyPress && types_into_field(*static_cast<QKeyEvent*>(event))) {
        // Typed where the field's cursor stands, as if the popup were not there;
        // the popup follows the new time.
        QCoreApplication::sendEvent(this, event);
        return true;
    }
    if ((watched == this || watched == lineEdit()) && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        // Where the field stands on the screen, from the press itself: the window
        // system's word, where the window's own idea of its place can lag behind
        // a window manager that placed the dialog after it was shown (the popup
        // then opened at the screen's top-left).
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint corner =
            press->globalPos() - static_cast<QWidget*>(watched)->mapTo(this, press->pos());
        QTimer::singleShot(0, this, [this, corner] {
            if (popup_->isHidden())
                open_popup_at(corner);
        });
    }
    return QTimeEdit::eventFilter(watched, event);
}

void VTimeEdit::focusInEvent(QFocusEvent* event)
{
    QTimeEdit::focusInEvent(event);
    // Only the user's own Tab: the focus that the program moves on with a tab reason
    // (from a focused widget it disables) opens nothing.
    if (isEnabled() && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        && archive::tab_key_watch::pressed() && popup_->isHidden())
        open_popup();
}
