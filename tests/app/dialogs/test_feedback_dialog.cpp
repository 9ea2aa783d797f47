#include "../startup/modal_answers.h"
#include "api/client.h"
#include "app/FeedbackDialog.h"
#include "core/logs/journal.h"
#include "core/utils/app_version.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>


namespace {

void set_max_records(int count)
{
    settings::manager* m = settings::manager::instance();
    settings::user_settings user = m->user_settings();
    user.logging.max_records = count;
    m->set_user_settings(m->current_account(), user);
}

} // namespace

class feedback_dialog_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    QList<testsupport::logged_request> uploads()
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path == QLatin1String("/api/uploadWinClientFeedback"))
                found << r;
        }
        return found;
    }

    // Types the message and presses the button; every message box that opens is
    // recorded and answered with Ok (the dialog itself is modal too: only boxes are
    // answered). `during` runs once, 20 ms after the press.
    QList<startup_test::modal_record> send(FeedbackDialog& dialog, const QString& message,
                                           std::function<void()> during = {})
    {
        QList<startup_test::modal_record> seen;
        dialog.show();
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("text"))->setPlainText(message);
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                startup_test::modal_record record;
                record.title = box->windowTitle();
                record.text = box->text();
                seen << record;
                QMetaObject::invokeMethod(box->button(QMessageBox::Ok), "click", Qt::QueuedConnection);
            }
        });
        poll.start(5);
        if (during)
            QTimer::singleShot(20, &dialog, during);
        dialog.findChild<QPushButton*>(QStringLiteral("send_btn"))->click();
        return seen;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(settings::manager::instance()->load({}));
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        set_max_records(5000);
    }

    void report_lines()
    {
        const QString report = FeedbackDialog::make_report(QStringLiteral("  Камера 3 не видна\nс утра  \n"));
        const QStringList head = report.section(QStringLiteral("\n\n\n[USERMESSAGE]"), 0, 0).split(QLatin1Char('\n'));
        const QStringList keys{"[APP]", "WinVersion=0 (", "CPU=", "Version=", "Build=", "RevHash=", "Bitness=x64",
                               "LocalTimeSpec=", "LocalTimezoneOffset=", "LocalTimezoneOffset2=",
                               "ServerTimezoneOffset=", "ServerAddress=", "Login="};
        QCOMPARE(head.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i)
            QVERIFY2(head.at(i).startsWith(keys.at(i)), qPrintable(head.at(i)));
        QCOMPARE(head.at(4), QStringLiteral("Build=%1").arg(utils::app_build()));
        QCOMPARE(head.at(11), QStringLiteral("ServerAddress=http://%1").arg(server.host_port()));
        QCOMPARE(head.at(12), QStringLiteral("Login=op"));
        QVERIFY(report.contains(QStringLiteral("\n\n\n[USERMESSAGE]\nКамера 3 не видна\nс утра\n\n\n[TRACE]\n")));
        // Each record ends with its own line feed.
        QVERIFY(report.endsWith(QStringLiteral("\n\n")));
    }

    void report_without_records()
    {
        set_max_records(0);
        QVERIFY(FeedbackDialog::make_report(QStringLiteral("x")).endsWith(QStringLiteral("\n\n\n[TRACE]\n")));
    }

    void sends_the_report()
    {
        // The test server refuses form bodies above 8 KiB: a short trace.
        set_max_records(3);
        FeedbackDialog dialog;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral(" Не работает архив "));
        const QList<testsupport::logged_request> sent = uploads();
        QCOMPARE(sent.size(), 1);
        const QString message = sent.first().value(QStringLiteral("message"));
        QVERIFY(message.startsWith(QStringLiteral("[APP]\n")));
        QVERIFY(message.contains(QStringLiteral("[USERMESSAGE]\nНе работает архив\n")));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, QStringLiteral("Ваше сообщение успешно отправлено"));
        QVERIFY(!dialog.isVisible());
    }

    void blank_message_sends_nothing()
    {
        FeedbackDialog dialog;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral(" \n\t \n"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().title, QStringLiteral("Сообщение"));
        QCOMPARE(seen.first().text, QStringLiteral("Пожалуйста, заполните поле «Описание»"));
        QVERIFY(uploads().isEmpty());
    }

    // Closing while the report is on its way is refused with a warning.
    void close_while_sending()
    {
        set_max_records(3);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/uploadWinClientFeedback")).delay(3000).count(1)));
        FeedbackDialog dialog;
        bool open_after_close = false;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral("Отчёт"), [&] {
            dialog.close();
            open_after_close = dialog.isVisible();
        });
        QVERIFY(open_after_close);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.first().title, QStringLiteral("Формирование отчёта"));
        QCOMPARE(seen.first().text, QStringLiteral("Дождитесь окончания передачи данных"));
        QCOMPARE(seen.last().text, QStringLiteral("Ваше сообщение успешно отправлено"));
    }

    // A full journal: 30 000 records, about 6 MB as a form, past the server's body
    // bound (4 MiB: 413, told as a passing failure before). The report keeps the
    // newest records that fit and says how many were left out; it is sent.
    void a_full_journal_is_sent_within_the_bound()
    {
        set_max_records(-1); // every record held
        logs::journal* journal = logs::journal::instance();
        for (int i = 0; i < 30000; ++i)
            journal->info_nofunc(int(logs::category::core), QStringLiteral("feedback_test"),
                                 QStringLiteral("Запись журнала %1: камера «Вход» переподключена после обрыва связи").arg(i), 0);
        FeedbackDialog dialog;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral("Не работает архив"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, QStringLiteral("Ваше сообщение успешно отправлено"));
        const QList<testsupport::logged_request> sent = uploads();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.size() <= FeedbackDialog::max_report_form_bytes);
        const QString message = sent.first().value(QStringLiteral("message"));
        // The newest record is there, the oldest left out and counted.
        QVERIFY(message.contains(QStringLiteral("Запись журнала 29999:")));
        QVERIFY(!message.contains(QStringLiteral("Запись журнала 0:")));
        const QRegularExpression note(QStringLiteral("\\[TRACE\\]\\n\\((\\d+) older journal records left out"));
        const QRegularExpressionMatch found = note.match(message);
        QVERIFY2(found.hasMatch(), qPrintable(message.section(QStringLiteral("[TRACE]"), 1).left(300)));
        const int left_out = found.captured(1).toInt();
        QVERIFY(left_out > 0);
        qInfo("report of %d bytes as a form, %d records left out", int(sent.first().body.size()), left_out);
        // As many of the newest as fit: most of the bound is used.
        QVERIFY(sent.first().body.size() > FeedbackDialog::max_report_form_bytes * 9 / 10);
    }

    // A server that refuses the report as too large (413) is told so, not as a
    // passing failure to try again later.
    void a_report_too_large_is_told()
    {
        set_max_records(3);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/uploadWinClientFeedback")).status(413)));
        FeedbackDialog dialog;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral("Отчёт"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().title, QStringLiteral("Ошибка"));
        QVERIFY2(seen.first().text.contains(QStringLiteral("слишком большой")), qPrintable(seen.first().text));
        QVERIFY(dialog.isVisible());
        QVERIFY(server.reset());
    }

    void refused_upload_keeps_the_text()
    {
        set_max_records(3);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/uploadWinClientFeedback")).status(500)));
        FeedbackDialog dialog;
        const QList<startup_test::modal_record> seen = send(dialog, QStringLiteral("Отчёт"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().title, QStringLiteral("Ошибка"));
        QCOMPARE(seen.first().text, QStringLiteral("Не удалось отправить сообщение. Повторите попытку позже."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("text"))->toPlainText(), QStringLiteral("Отчёт"));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("send_btn"))->isEnabled());
        QVERIFY(server.reset());
    }
};

VELUNAR_TEST(feedback_dialog_test)
#include "test_feedback_dialog.moc"
