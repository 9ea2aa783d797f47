// A page of a signed-in server's web interface: loaded with a form POST carrying
// the server's session as a cookie, and only from that server's own address.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

class QWebEngineView;

class web_view : public QWidget
{
    Q_OBJECT

public:
    // The name of the session cookie the pages are loaded with.
    static constexpr const char* session_cookie = "PHPSESSIDVLNR";

    explicit web_view(QWidget* parent = nullptr);

    QWebEngineView* view() const { return m_view; }

public slots:
    // Loads path on the server (empty: the main server) with a form POST of
    // post_data and the server's session cookie. An unknown server, or a path that
    // leads off the server's own scheme, host and port, loads nothing.
    void open_url(const QString& server, const QString& path, const QString& post_data);

signals:
    // The page asks to open cameras in a floating window (live for a null date).
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras, QDateTime date);

private:
    QWebEngineView* m_view;
};
