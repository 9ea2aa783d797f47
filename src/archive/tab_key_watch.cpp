#include "archive/tab_key_watch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>

namespace archive {

namespace {

bool is_tab(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

tab_key_watch::tab_key_watch(QObject* parent)
    : QObject(parent)
{
}

tab_key_watch* tab_key_watch::instance()
{
    // Made again for a new application object (tests make one after another).
    static QPointer<tab_key_watch> watch;
    if (!watch && QCoreApplication::instance()) {
        watch = new tab_key_watch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    return watch;
}

void tab_key_watch::start()
{
    instance();
}

bool tab_key_watch::pressed()
{
    const tab_key_watch* watch = instance();
    return watch && watch->down;
}

bool tab_key_watch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        down = is_tab(event);
        break;
    case QEvent::KeyRelease:
        if (is_tab(event))
            down = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::ApplicationStateChange:
        down = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace archive
