#include "archive/SelectDateTimeDialog.h"

#include "core/utils/widgets.h"
#include "archive/VCalendar.h"
#include "archive/local_time.h"
#include "archive/section_typing.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_svg()
{
    Q_INIT_RESOURCE(svg);
}

SelectDateTimeDialog::SelectDateTimeDialog(const QDateTime& initial_time, QWidget* parent, utils::clock* clock)
    : QDialog(parent)
    , initial(initial_time)
{
    init_svg();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SelectDateTimeDialog"));
    resize(300, 400);
    setMinimumSize(300, 400);
    setMaximumSize(300, 400);
    setWindowTitle(QString());

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(8);
    vertical->setContentsMargins(8, 8, 8, 8);
    calendar = new VCalendar(this, clock);
    calendar->setObjectName(QStringLiteral("calendar"));
    vertical->addWidget(calendar, 1);
    time = new QTimeEdit(this);
    time->setObjectName(QStringLiteral("time"));
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    archive::section_typing::install(time);
    vertical->addWidget(time);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    select_btn = new QPushButton(QStringLiteral("Выбрать"), this);
    select_btn->setObjectName(QStringLiteral("select_btn"));
    select_btn->setAccessibleName(QStringLiteral("Выбрать"));
    cancel_btn = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
    cancel_btn->setAccessibleName(QStringLiteral("Отмена"));
    buttons->addWidget(select_btn);
    buttons->addWidget(cancel_btn);
    vertical->addLayout(buttons);
    QMetaObject::connectSlotsByName(this);

    setStyleSheet(utils::load_stylesheet(QStringLiteral("SelectDateTimeDialog"), true));
    if (initial.isValid()) {
        calendar->set_date(initial.date());
        time->setTime(QTime(initial.time().hour(), initial.time().minute(), initial.time().second()));
    }
}

void SelectDateTimeDialog::set_cameras(const common::camera::ident_list& cameras)
{
    calendar->set_cameras(cameras);
}

QDateTime SelectDateTimeDialog::selected_date_time() const
{
    // The initial moment carries the offset or zone the caller works in (the
    // camera server's, as a rule); the result is read in the same one.
    if (!initial.isValid() || initial.timeSpec() == Qt::LocalTime) {
        // A local time the clock skips (daylight saving) takes the next valid one.
        return archive::local_date_time(calendar->selected_date(), time->time());
    }
    QDateTime result = initial;
    result.setDate(calendar->selected_date());
    result.setTime(time->time());
    return result;
}

void SelectDateTimeDialog::on_select_btn_clicked()
{
    accept();
}

void SelectDateTimeDialog::on_cancel_btn_clicked()
{
    reject();
}
