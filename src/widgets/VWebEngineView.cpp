#include "widgets/VWebEngineView.h"

VWebEngineView::VWebEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
}

QWebEngineView* VWebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    if (type == QWebEnginePage::WebBrowserTab)
        return this;
    return QWebEngineView::createWindow(type);
}
