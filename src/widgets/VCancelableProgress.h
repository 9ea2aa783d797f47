// A progress bar with a Cancel button beside it.
#pragma once

#include <QtWidgets/QWidget>

class QDialogButtonBox;
class QProgressBar;

class VCancelableProgress : public QWidget
{
    Q_OBJECT

public:
    explicit VCancelableProgress(QWidget* parent = nullptr);

    void setValue(int value);
    void setFormat(const QString& format);
    void setAlignment(Qt::Alignment alignment);
    // Shows or hides the bar; "no_bar" tells the sheet to round the button alone.
    void setBarVisible(bool visible);
    // A 24 px bar and a square red button without text.
    void setSmall(bool small);

signals:
    void cancel();

private slots:
    void on_button_rejected();

private:
    QProgressBar* bar;
    QDialogButtonBox* button;
};
