// A modal, maximised browser window for a server page (the sync page of the login
// window), with its own off-the-record web profile and a close button.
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

    QWebEngineView* view() const { return web_view; }

private:
    QWebEngineProfile* profile;
    QWebEngineView* web_view;
};
