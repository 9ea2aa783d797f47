#include "archive/VDateEdit.h"

#include "archive/VCalendar.h"
#include "archive/tab_key_watch.h"
#include "core/utils/text_format.h"
#include "widgets/PopupFrame.h"

#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

VDateEdit::VDateEdit(QWidget* parent, utils::clock* clock)
    : QDateEdit(parent)
{
    popup_ = new PopupFrame(true, this);
    popup_->setFixedSize(300, 300);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    calendar_ = new VCalendar(popup_, clock);
    layout->addWidget(calendar_);

    // Russian dates whatever the system's language; a caller may set its own format.
    setLocale(utils::interface_locale());
    setDisplayFormat(utils::interface_locale().dateFormat(QLocale::ShortFormat));

    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    archive::tab_key_watch::start();
    connect(calendar_, &VCalendar::date_selected, this, &QDateEdit::setDate, Qt::DirectConnection);
    connect(this, &QDateEdit::dateChanged, calendar_, &VCalendar::set_date, Qt::DirectConnection);
}

QWidget* VDateEdit::popup() const
{
    return popup_;
}

void VDateEdit::set_cameras(const common::camera::ident_list& cameras)
{
    calendar_->set_cameras(cameras);
}

void VDateEdit::show_calendar()
{
    calendar_->set_date(date());
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    popup_->move(corner.x(), corner.y() + height());
    popup_->show();
}

bool VDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == this || watched == lineEdit()) && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        QTimer::singleShot(0, this, [this] {
            if (popup_->isHidden())
                show_calendar();
        });
    }
    return QDateEdit::eventFilter(watched, event);
}

void VDateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Only the user's own Tab: the focus that the program moves on with a tab reason
    // (from a focused widget it disables) opens nothing.
    if (isEnabled() && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        && archive::tab_key_watch::pressed() && popup_->isHidden())
        show_calendar();
}
