// Answers the date-time dialog that a timeline runs modally: the answer runs from
// inside the dialog's own loop once the dialog is open, and whatever is still open
// after it (or after a few seconds without a dialog) is closed, so that no test
// ever waits for a user.
#pragma once

#include "archive/SelectDateTimeDialog.h"
#include "archive/VCalendar.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

#include <functional>
#include <memory>

namespace timeline_test {

// Runs answer(dialog) on the first open date-time dialog; counts the dialogs seen.
inline void answer_dialog(QObject* context, std::function<void(SelectDateTimeDialog*)> answer)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, context, [=] {
        SelectDateTimeDialog* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<SelectDateTimeDialog*>(w); d && d->isVisible())
                found = d;
        }
        if (!found && ++*tries < 1000)
            return;
        poll->stop();
        poll->deleteLater();
        if (found)
            answer(found);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<SelectDateTimeDialog*>(w); d && d->isVisible())
                d->reject();
        }
    });
    QObject::connect(context, &QObject::destroyed, poll, &QObject::deleteLater);
    poll->start(5);
}

// Sets the dialog to the moment's date and wall-clock time and accepts it.
inline void choose(SelectDateTimeDialog* dialog, const QDateTime& moment)
{
    dialog->calendar_widget()->set_date(moment.date());
    dialog->findChild<QTimeEdit*>(QStringLiteral("time"))->setTime(moment.time());
    dialog->findChild<QPushButton*>(QStringLiteral("select_btn"))->click();
}

} // namespace timeline_test
