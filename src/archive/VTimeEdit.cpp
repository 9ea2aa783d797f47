#include "archive/VTimeEdit.h"

#include "archive/VTimeSelect.h"
#include "archive/tab_key_watch.h"
#include "widgets/PopupFrame.h"

#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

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
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    select_->set_time(time());
    popup_->move(corner.x(), corner.y() + height());
    popup_->show();
}

bool VTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == this || watched == lineEdit()) && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        QTimer::singleShot(0, this, [this] {
            if (popup_->isHidden())
                open_popup();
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
