// The web cells of a grid: a server page in a cell. The page is loaded with a form
// POST that carries the API session of the cell's server as a cookie; what the
// user picks on the page comes back through its address. Until the first page has
// loaded, a spinner stands in for the view (the view's first show sets up its
// drawing, which holds the GUI thread for a moment). In edit mode the page takes
// no mouse input and serves as the cell's drag handle.
#pragma once

#include "common/camera/ident.h"
#include "grid/VGridWidget.h"

#include <QtCore/QPoint>

class QMovie;
class QUrl;
class QVBoxLayout;
class QWebEngineView;

namespace db {
class server;
}

namespace widgets::web {
class view;
}

class VGridWebPage : public VGridWidget
{
    Q_OBJECT

public:
    // The name of the session cookie the pages are loaded with.
    static constexpr const char* session_cookie = "PHPSESSIDVLNR";
    // Menu command ids of the web cells.
    static constexpr int remove_command = 1;

    VGridWebPage(int type, int log_category, QWidget* parent = nullptr);

    // Loads url with a form POST of post_data and the session of the key's server
    // (empty name: the main server) as the cookie; without that server only logs
    // "Server \"%1\" is unavailable" and the page stays as it was.
    void load(const QString& url, const QString& post_data);

    // "Удалить" (id 1) in edit mode when the grid shows a saved view.
    void fill_context_menu(QMenu* menu, bool in_view) override;
    // Stops the page's loading; nothing is loaded again (a reset would reload it).
    void release() override;

    // The engine's view; null when the web module cannot be loaded (the cell stays empty).
    QWebEngineView* view() const;
    // The view is shown: its first page has loaded (until then the spinner stands in).
    bool view_shown() const;

    // The server address and a path joined by exactly one "/".
    static QString page_url(const QString& address, const QString& path);

public slots:
    // Every change of the page's address: repaints and logs it; the map and the
    // plan read the user's choices from it.
    virtual void view_url_changed(const QUrl& url);

signals:
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The server named in the key (empty: the main server); null, with the warning
    // "Server \"%1\" is unavailable", when the registry does not hold it.
    db::server* key_server() const;
    // Loads path on the key's server (address with scheme), nothing without it.
    void load_from_key_server(const QString& path, const QString& post_data);
    // Camera idents of the key's server from numbers split at ",", empty pieces
    // kept (number 0 for them and for any piece that is not a number), light
    // stream on.
    common::camera::ident_list cameras_of(const QString& numbers) const;

private slots:
    void view_load_progress(int percent);
    void view_load_finished(bool ok);

private:
    bool filter_page_event(QEvent* event);
    void show_view();

    QVBoxLayout* layout;
    // The web view and its widget, made with the cell (the first loads the web
    // module); both null when the module cannot be loaded.
    widgets::web::view* m_web;
    QWidget* m_view;
    // The view was given a page to load (its page and the web engine exist).
    bool m_loaded_once = false;
    // Runs while the view waits for its first page.
    QMovie* spinner = nullptr;
    QPoint drag_start;
};
