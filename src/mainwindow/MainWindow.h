// The client's main window. So far it names the signed-in server and login.
#pragma once

#include "settings/account.h"

#include <QtWidgets/QMainWindow>

class QLabel;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // A top-level window without parent, created after sign-in.
    MainWindow();
    ~MainWindow() override;

    // The text in the window's centre.
    QString status_text() const;

signals:
    // The user chose to work under another account.
    void account_change_requested(settings::account account);

private:
    QLabel* status;
};
