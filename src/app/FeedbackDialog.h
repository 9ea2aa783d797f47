// The user's report of a problem: a message, with the client's diagnostic report
// (system, build, clocks, server and login, the journal's tail), sent to the main
// server.
#pragma once

#include "core/mixins/dialog_op_waiting.h"

#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QPushButton;

class FeedbackDialog : public QDialog, public mixins::dialog_op_waiting
{
    Q_OBJECT

public:
    explicit FeedbackDialog(QWidget* parent = nullptr);

    // The report: "[APP]" and the client's lines, "[USERMESSAGE]" with the
    // message, "[TRACE]" with the journal's last records (the user's "max_records").
    static QString make_report(const QString& message);

    void warn_busy() override;
    void disable_controls() override;
    void enable_controls() override;

private slots:
    void on_send_btn_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* text;
    QPushButton* send_btn;
};
