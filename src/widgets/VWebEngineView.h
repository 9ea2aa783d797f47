// The web view on Qt WebEngine, in the web module ("velunar_web"): the program makes
// it through widgets::web::make_view and drives it as a widgets::web::view.
#pragma once

#include "widgets/web_engine.h"

#include <QtCore/QPointer>
#include <QtWebEngineWidgets/QWebEngineView>

class QWebEngineDownloadItem;

class VWebEngineView : public QWebEngineView, public widgets::web::view
{
    Q_OBJECT

public:
    explicit VWebEngineView(const widgets::web::view_options& options, QWidget* parent = nullptr);

    QWidget* widget() override;
    QWebEngineView* engine_view() override;
    QUrl url() const override;
    void load(const QUrl& url) override;
    void post(const QUrl& url, const QByteArray& body) override;
    void set_html(const QString& html) override;
    void stop() override;
    void set_cookie(const QByteArray& name, const QByteArray& value, const QUrl& url) override;
    void set_script_clipboard(bool access, bool paste) override;
    void set_download_handler(widgets::web::download_handler handler) override;
    void cancel_download() override;

protected:
    // A new browser tab is this view when the options say so; nothing else opens.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void on_download_requested(QWebEngineDownloadItem* item);
    // Each accepted item reports its own state, also one that a later download has
    // replaced as the remembered one.
    void report_state(QWebEngineDownloadItem* item);

    widgets::web::view_options options;
    widgets::web::download_handler downloads;
    QMetaObject::Connection profile_connection;
    QPointer<QWebEngineDownloadItem> download;
};
