#include "app/FeedbackDialog.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "styling/facility.h"
#include "core/utils/app_version.h"
#include "core/utils/clock.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QSysInfo>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

FeedbackDialog::FeedbackDialog(QWidget* parent)
    : QDialog(parent)
    , mixins::dialog_op_waiting(this, QStringLiteral("Отправка данных"))
    , text(new QPlainTextEdit(this))
    , send_btn(new QPushButton(QStringLiteral("Отправить"), this))
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    resize(480, 320);
    setWindowIcon(QIcon(QStringLiteral(":/images/app-icon.png")));
    setModal(true);
    setWindowTitle(QStringLiteral("Обратная связь"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(8);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* description = new QLabel(QStringLiteral("Описание проблемы:"), this);
    description->setObjectName(QStringLiteral("description_label"));
    layout->addWidget(description);
    text->setObjectName(QStringLiteral("text"));
    text->setAccessibleName(QStringLiteral("Текст обращения"));
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addStretch();
    send_btn->setObjectName(QStringLiteral("send_btn"));
    send_btn->setAccessibleName(QStringLiteral("Отправить"));
    row->addWidget(send_btn);
    row->addStretch();
    layout->addLayout(row);
    QMetaObject::connectSlotsByName(this);
    styling::facility::instance()->add(QStringLiteral("Окно обратной связи"), this,
                                       {QStringLiteral("global"), QStringLiteral("FeedbackDialog")});
    set_title(windowTitle());
}

namespace {

// Bytes of the text in the form body: UTF-8, percent-encoded.
qint64 form_bytes(const QString& text)
{
    return QUrl::toPercentEncoding(text).size();
}

} // namespace

QString FeedbackDialog::make_report(const QString& message, int* left_out)
{
    const db::server* main_server = db::servers::instance()->find(QString());
    const api::client* client = main_server ? main_server->api() : nullptr;
    const QDateTime now = utils::clock::system()->now();
    QStringList lines;
    lines << QStringLiteral("[APP]")
          // No Windows version code here: 0, with the system's own version text.
          << QStringLiteral("WinVersion=%1 (%2)").arg(0).arg(QSysInfo::productVersion())
          << QStringLiteral("CPU=%1").arg(QSysInfo::currentCpuArchitecture())
          << QStringLiteral("Version=%1").arg(utils::app_version())
          << QStringLiteral("Build=%1").arg(utils::app_build())
          << QStringLiteral("RevHash=%1").arg(utils::app_revision())
          << QStringLiteral("Bitness=x64")
          << QStringLiteral("LocalTimeSpec=%1").arg(int(now.timeSpec()))
          << QStringLiteral("LocalTimezoneOffset=%1").arg(now.offsetFromUtc())
          << QStringLiteral("LocalTimezoneOffset2=%1").arg(now.timeZone().offsetFromUtc(now))
          << QStringLiteral("ServerTimezoneOffset=%1").arg(client ? client->getTimeOffset() : 0)
          << QStringLiteral("ServerAddress=%1").arg(client ? client->getServerAddress(true) : QString())
          << QStringLiteral("Login=%1").arg(client ? client->getLogin() : QString())
          << QStringLiteral("\n") << QStringLiteral("[USERMESSAGE]") << message.trimmed() << QStringLiteral("\n")
          << QStringLiteral("[TRACE]");
    const quint32 wanted = quint32(settings::manager::instance()->user_settings().logging.max_records);
    const QList<logs::record> records = logs::journal::instance()->last_records(qint64(wanted));
    // The newest records that fit, counted from the end; the room of the note kept.
    const QString joined_head = lines.join(QLatin1Char('\n'));
    qint64 room = max_report_form_bytes - form_bytes(joined_head) - 200;
    QStringList trace;
    int first = records.size();
    while (first > 0) {
        const QString text = logs::record_to_log_text(records.at(first - 1), true);
        const qint64 cost = form_bytes(text) + 3; // the joining line feed, encoded
        if (cost > room)
            break;
        room -= cost;
        trace.prepend(text);
        --first;
    }
    if (left_out)
        *left_out = first;
    if (first > 0)
        lines << QStringLiteral("(%1 older journal records left out: the report is kept within %2 bytes)")
                     .arg(first)
                     .arg(max_report_form_bytes);
    lines << trace;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void FeedbackDialog::on_send_btn_clicked()
{
    const QString message = text->toPlainText().trimmed();
    if (message.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Сообщение"),
                                 QStringLiteral("Пожалуйста, заполните поле «Описание»"), QMessageBox::Ok);
        text->setFocus();
        return;
    }
    begin_waiting();
    const db::server* main_server = db::servers::instance()->find(QString());
    api::client::clear_last_failure();
    const bool sent = main_server && main_server->api()->uploadWinClientFeedback(make_report(message));
    const api::request_failure failure = api::client::last_failure();
    end_waiting();
    if (sent) {
        QMessageBox::information(this, QStringLiteral("Сообщение"), QStringLiteral("Ваше сообщение успешно отправлено"),
                                 QMessageBox::Ok);
        close();
        return;
    }
    // A report the server finds too large fails again at once: said so.
    if (failure.what == api::request_failure::kind::http_status && failure.http_status == 413) {
        QMessageBox::warning(this, QStringLiteral("Ошибка"),
                             QStringLiteral("Не удалось отправить сообщение: отчёт слишком большой для сервера. "
                                            "Сократите описание проблемы."),
                             QMessageBox::Ok);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Ошибка"),
                         QStringLiteral("Не удалось отправить сообщение. Повторите попытку позже."), QMessageBox::Ok);
}

void FeedbackDialog::warn_busy()
{
    QMessageBox::warning(this, QStringLiteral("Формирование отчёта"), QStringLiteral("Дождитесь окончания передачи данных"),
                         QMessageBox::Ok);
}

void FeedbackDialog::disable_controls()
{
    text->setEnabled(false);
    send_btn->setEnabled(false);
}

void FeedbackDialog::enable_controls()
{
    text->setEnabled(true);
    send_btn->setEnabled(true);
}

void FeedbackDialog::closeEvent(QCloseEvent* event)
{
    if (waiting) {
        event->ignore();
        warn_busy();
        return;
    }
    QDialog::closeEvent(event);
}
