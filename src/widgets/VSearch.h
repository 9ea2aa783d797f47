// A search field with a clear and a find button.
#pragma once

#include <QtWidgets/QWidget>

class QLineEdit;
class QPushButton;

class VSearch : public QWidget
{
    Q_OBJECT

public:
    explicit VSearch(QWidget* parent = nullptr);
    QString text() const;
    void setFindOnEnter(bool on);

signals:
    void find(QString text);
    void searching(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_input_textChanged(const QString& text);
    void on_clear_btn_clicked();
    void on_find_btn_clicked();

private:
    bool find_on_enter = true;
    QLineEdit* input;
    QPushButton* clear_btn;
    QPushButton* find_btn;
};
