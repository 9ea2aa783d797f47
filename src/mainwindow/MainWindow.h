// The client's main window. So far it names the signed-in server and login and
// drives the screen recorder, whose state its tray icon shows.
#pragma once

#include "settings/account.h"

#include <QtWidgets/QMainWindow>

#include <functional>

class QLabel;
class QSystemTrayIcon;

namespace utils {
class clock;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // A top-level window without parent, created after sign-in.
    MainWindow();
    ~MainWindow() override;

    // The text in the window's centre.
    QString status_text() const;

    // The recording failure box counts down to its retry on this clock (nullptr:
    // the system's).
    void set_clock(utils::clock* clock);
    // Runs the problem report modally over the given window; start-up hands in the
    // feedback dialog.
    static void set_feedback_runner(std::function<void(QWidget*)> run);

    // The recording failure box presses its retry after this many ticks.
    static constexpr int retry_countdown_ms = 1000;
    static constexpr int retry_countdown_from = 15;

signals:
    // The user chose to work under another account.
    void account_change_requested(settings::account account);

public slots:
    // Starts the screen recorder when the user settings ask for it.
    void start_screen_recorder();
    void on_screen_recorder_started();
    void on_screen_recorder_stopped();
    // Stops the recorder; "reconnect" starts it again at once, anything else asks
    // the user (retry, report a problem, or close and switch recording off).
    void on_screen_recorder_error(QString error_message);

private:
    QLabel* status;
    QSystemTrayIcon* tray_icon;
    utils::clock* clock = nullptr;
};
