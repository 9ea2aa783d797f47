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

    // The most bytes of the report as the form sends it (percent-encoded UTF-8):
    // servers refuse larger bodies (413), and a full journal is several megabytes.
    static constexpr qint64 max_report_form_bytes = 2 * 1024 * 1024;

    // The report: "[APP]" and the client's lines, "[USERMESSAGE]" with the
    // message, "[TRACE]" with the journal's last records (the user's "max_records"),
    // the newest that keep the form within max_report_form_bytes; a line after
    // "[TRACE]" tells how many older ones were left out. left_out (when given) gets
    // that count.
    static QString make_report(const QString& message, int* left_out = nullptr);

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
