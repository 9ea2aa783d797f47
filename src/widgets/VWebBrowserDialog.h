// A modal, maximised browser window for a server's pages (the sync page of the login
// window, the administration pages of the settings) on the program's shared web
// profile, with a close button. It saves the files its page offers, closes itself on
// the site's return addresses and reports links into a camera's archive.
#pragma once

#include <QtWidgets/QDialog>

class QDateTime;
class QUrl;
class QWebEngineView;

namespace utils {
class clock;
}

namespace widgets::web {
class view;
struct download_report;
}

class VWebBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    // From an address that leads back to the client to the dialog's close.
    static constexpr int close_delay_ms = 100;

    // clock: the single shot of the close (nullptr: the system clock).
    explicit VWebBrowserDialog(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    // Cancels and drops the download accepted last, so that none runs on without
    // the dialog; merely closing the dialog lets it run.
    ~VWebBrowserDialog() override;

    // Sets the title and runs execUrl.
    int openPage(const QString& title, const QUrl& url, bool post, const QString& body);

    // Signs in to the registered server's web interface with a form POST to
    // "<server>/login?t=<seconds>" and lets the server lead on to the relative page;
    // an empty login or password is the one the server's API client signed in with.
    // An absolute address or a server that is not registered opens nothing (0).
    int openServerPage(const QString& title, const QString& server_ident, const QUrl& relative_url,
                       const QString& login, const QString& password);

    // Loads the address (a form POST of body when post is set), shows the dialog
    // modal and maximised and runs it until it closes; the dialog's result. Without
    // a web view (the web module cannot be loaded) it shows nothing and gives 0.
    int execUrl(const QUrl& url, bool post, const QString& body);

    // The engine's view; null when the web module cannot be loaded.
    QWebEngineView* view() const;

signals:
    // The page went to a camera's archive view: the camera (0 when the address names
    // none) and the time (invalid when it names none).
    void openArchive(int camera, const QDateTime& time);

private slots:
    void onUrlChanged(const QUrl& url);

private:
    int open_server_url(const QString& server_ident, const QUrl& relative_url, const QString& login,
                        const QString& password);
    // Offers the save dialog for downloads of the dialog's own page (other web views
    // handle their own): the file the view saves it to, empty when declined.
    QString ask_download_path(const QString& suggested_path);
    void on_download_changed(const widgets::web::download_report& report);

    utils::clock* clock;
    // Null when the web module cannot be loaded.
    widgets::web::view* web_view;
};
