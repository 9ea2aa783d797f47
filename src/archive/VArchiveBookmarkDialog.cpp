#include "archive/VArchiveBookmarkDialog.h"

#include "styling/facility.h"
#include "core/utils/clock.h"
#include "core/utils/widgets.h"
#include "archive/VDateEdit.h"
#include "archive/VTimeEdit.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

void set_invalid(QWidget* widget, bool invalid)
{
    widget->setProperty("invalid", invalid);
    utils::repolish(widget);
}

} // namespace

VArchiveBookmarkDialog::VArchiveBookmarkDialog(const archive::bookmark_data& record, bool edit_only, QWidget* parent,
                                               utils::clock* time_source)
    : QDialog(parent)
    , data(record)
    , edit(edit_only)
    , utc_offset(record.time.offsetFromUtc())
    , clock(utils::clock::or_system(time_source))
{
    setObjectName(QStringLiteral("VArchiveBookmarkDialog"));
    resize(480, 420);
    setWindowTitle(edit ? QStringLiteral("Изменить комментарий") : QStringLiteral("Добавить закладку"));

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(8, 8, 8, 8);

    auto* top = new QFormLayout;
    top->setObjectName(QStringLiteral("top_layout"));
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(8);
    auto* camera_l = new QLabel(QStringLiteral("Камера:"), this);
    camera_l->setObjectName(QStringLiteral("camera_l"));
    camera = new QLineEdit(this);
    camera->setObjectName(QStringLiteral("camera"));
    camera->setEnabled(false);
    camera->setAccessibleName(QStringLiteral("Камера"));
    top->addRow(camera_l, camera);

    auto* timestamp_l = new QLabel(QStringLiteral("Время:"), this);
    timestamp_l->setObjectName(QStringLiteral("timestamp_l"));
    auto* timestamp = new QHBoxLayout;
    timestamp->setObjectName(QStringLiteral("timestamp_layout"));
    timestamp->setSpacing(0);
    date = new VDateEdit(this, clock);
    date->setObjectName(QStringLiteral("date"));
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date->setAccessibleName(QStringLiteral("Дата"));
    time = new VTimeEdit(this);
    time->setObjectName(QStringLiteral("time"));
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setAccessibleName(QStringLiteral("Время"));
    time->setCurrentSection(QDateTimeEdit::HourSection);
    timestamp->addWidget(date);
    timestamp->addWidget(time);
    top->addRow(timestamp_l, timestamp);
    main->addLayout(top);

    auto* commentary_l = new QLabel(QStringLiteral("Комментарий:"), this);
    commentary_l->setObjectName(QStringLiteral("commentary_l"));
    main->addWidget(commentary_l);
    commentary = new QPlainTextEdit(this);
    commentary->setObjectName(QStringLiteral("commentary"));
    commentary->setAccessibleName(QStringLiteral("Комментарий"));
    commentary->setPlaceholderText(QStringLiteral("Опишите, что вас заинтересовало"));
    main->addWidget(commentary);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &VArchiveBookmarkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VArchiveBookmarkDialog::reject);

    const db::server* server = db::servers::instance()->find(data.camera);
    camera->setText(server ? server->camera_name(int(data.camera.id)) : QStringLiteral("Неизвестная камера"));
    commentary->setPlainText(data.comment);
    commentary->moveCursor(QTextCursor::End);
    date->setDate(data.time.date());
    time->setTime(data.time.time());
    date->setEnabled(!edit);
    time->setEnabled(!edit);

    styling::facility::instance()->add(QStringLiteral("Добавление закладок архива"), this,
                                       {QStringLiteral("global"), QStringLiteral("VArchiveBookmarkDialog")});
    connect(commentary, &QPlainTextEdit::textChanged, this, [this] { check_comment(); });
    connect(date, &VDateEdit::dateChanged, this, [this] { check_time(); });
    connect(time, &VTimeEdit::timeChanged, this, [this] { check_time(); });
    check_comment();
    check_time();
}

QString VArchiveBookmarkDialog::comment() const
{
    return commentary->toPlainText();
}

QDateTime VArchiveBookmarkDialog::date_time() const
{
    return QDateTime(date->date(), time->time(), Qt::OffsetFromUTC, utc_offset);
}

bool VArchiveBookmarkDialog::is_time_valid() const
{
    QDateTime now = clock->now();
    if (const db::server* server = db::servers::instance()->find(data.camera))
        now = server->to_server_time(now);
    return !(now < date_time());
}

bool VArchiveBookmarkDialog::check_comment()
{
    // UTF-16 code units, as the server counts them.
    const bool valid = commentary->toPlainText().size() <= max_comment_length;
    set_invalid(commentary, !valid);
    return valid;
}

bool VArchiveBookmarkDialog::check_time()
{
    const bool valid = is_time_valid();
    set_invalid(date, !valid);
    set_invalid(time, !valid);
    return valid;
}

void VArchiveBookmarkDialog::accept()
{
    const bool comment_valid = check_comment();
    const bool time_valid = check_time();
    if (!comment_valid) {
        QMessageBox::warning(this, QStringLiteral("Ошибка"),
                             QStringLiteral("Комментарий не должен превышать %1 символов.").arg(max_comment_length));
        return;
    }
    if (!time_valid) {
        QMessageBox::warning(this, QStringLiteral("Ошибка"),
                             QStringLiteral("Выбранная дата и время не могут быть больше текущего времени сервера."));
        return;
    }
    QDialog::accept();
}
