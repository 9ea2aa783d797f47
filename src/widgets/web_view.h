// A page of a signed-in server's web interface: loaded with a form POST carrying
// the server's session as a cookie, and only from that server's own address. A
// spinner stands in for the page while it loads. The page asks for native actions
// by going to addresses with agreed markers (close, a camera live or in the
// archive, an export to download); downloads go to the program's download manager.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include <functional>

class QMovie;
class QWebEngineView;

namespace widgets::web {
class view;
}

class web_view : public QWidget
{
    Q_OBJECT

public:
    // The name of the session cookie the pages are loaded with.
    static constexpr const char* session_cookie = "PHPSESSIDVLNR";
    static constexpr const char* spinner_path = ":animations/spinner.webp";

    // How the web views reach the download manager, which lies above them; the main
    // window sets them at its construction. Unset, a download is dropped with a warning.
    struct download_functions {
        // Starts url with the server's session; a null id when it cannot start.
        std::function<QUuid(const QUrl& url, const QString& server)> start;
        // The working file of the download (empty for an unknown id).
        std::function<QString(const QUuid& id)> working_file;
        // Moves the finished file to path (rename_by_meta: the server's name in path's folder).
        std::function<bool(const QUuid& id, const QString& path, bool rename_by_meta)> move_after;
        // Where the user's download settings place a file of that name.
        std::function<QString(const QString& file_name)> download_path;
    };
    static void set_download_functions(download_functions functions);

    // What an address of the page asks for.
    struct route {
        bool close = false;
        bool live = false;       // live_camera of the main server, live
        int live_camera = 0;
        int archive_camera = 0;  // with a valid archive_time: the archive of this camera
        QDateTime archive_time;
        bool download = false;   // the fragment names an export to download
    };
    static route route_of(const QUrl& url);

    explicit web_view(QWidget* parent = nullptr);

    // The engine's view, made at the first call or the first page (which loads the
    // web module); null when the module cannot be loaded.
    QWebEngineView* view();

public slots:
    // Loads path on the server (empty: the main server) with a form POST of
    // post_data and the server's session cookie. An unknown server, or a path that
    // leads off the server's own scheme, host and port, loads nothing.
    void open_url(const QString& server, const QString& path, const QString& post_data);
    void on_close_button_clicked();
    void on_url_changed(const QUrl& url);
    // The export named by the address's fragment, into the user's download folder.
    void on_download_file(const QUrl& url);

signals:
    void on_close();
    // The page asks to open cameras in a floating window (live for a null date).
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras, QDateTime date);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void view_load_started();
    void view_load_progress(int percent);
    void view_load_finished(bool ok);

private:
    // The web view, made at the first call; null when the web module cannot be loaded.
    widgets::web::view* web();
    void show_view();
    // A download that the engine offers for this view's own page: asks where to
    // save it and lets the download manager fetch it there (the engine saves nothing).
    void take_download(const QUrl& url, const QString& suggested_path);

    widgets::web::view* m_view = nullptr;
    QMovie* spinner;
    // The server whose page is loaded, for the session of its downloads.
    QString page_server;
};
