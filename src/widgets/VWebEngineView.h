// The web view of the program's pages: a link meant for a new browser tab opens in
// the view itself.
#pragma once

#include <QtWebEngineWidgets/QWebEngineView>

class VWebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit VWebEngineView(QWidget* parent = nullptr);

protected:
    // A new browser tab is this view; other kinds of window open nothing.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
};
