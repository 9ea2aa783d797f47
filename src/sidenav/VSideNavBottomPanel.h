// The save and cancel bar shown under the navigation tree while views are set up.
#pragma once

#include <QtWidgets/QWidget>

class QHBoxLayout;
class QPushButton;

class VSideNavBottomPanel : public QWidget
{
    Q_OBJECT

public:
    explicit VSideNavBottomPanel(QWidget* parent = nullptr);

signals:
    // true: save the setup; false: cancel it.
    void setup_finished(bool confirmed);

private slots:
    // Connected by name to the form's buttons.
    void on_save_btn_clicked();
    void on_cancel_btn_clicked();

private:
    void setup_form();

    QHBoxLayout* main = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
};
