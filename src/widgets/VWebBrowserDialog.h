// A modal, maximised browser window for a server's pages (the sync page of the login
// window, the administration pages of the settings), with its own off-the-record
// web profile and a close button.
#pragma once

#include <QtWidgets/QDialog>

class QUrl;
class QWebEngineProfile;
class QWebEngineView;

class VWebBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VWebBrowserDialog(QWidget* parent = nullptr);
    ~VWebBrowserDialog() override;

    // Loads the address (a form POST of form_data when post is set), shows the
    // dialog maximised and runs it until it closes; the dialog's result.
    int openPage(const QString& title, const QUrl& url, bool post, const QString& form_data);

    // Signs in to the registered server's web interface with a form POST to
    // "<server>/login?t=<seconds>" and lets the server lead on to the relative page;
    // an empty login or password is the one the server's API client signed in with.
    // An absolute address or a server that is not registered opens nothing (0).
    int openServerPage(const QString& title, const QString& server_ident, const QUrl& relative_url,
                       const QString& login, const QString& password);

    QWebEngineView* view() const { return web_view; }

private:
    int open_server_url(const QString& server_ident, const QUrl& relative_url, const QString& login,
                        const QString& password);

    QWebEngineProfile* profile;
    QWebEngineView* web_view;
};
