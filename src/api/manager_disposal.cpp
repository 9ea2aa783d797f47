#include "api/manager_disposal.h"

#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>

namespace api::transport {

namespace {

// Started at the first disposal and left running to the process's end (never
// destroyed, so never destroyed while it runs); its event loop deletes what it is
// handed, one manager after another.
QThread* disposal_thread()
{
    static QThread* const thread = [] {
        auto* made = new QThread();
        made->setObjectName(QStringLiteral("api manager disposal"));
        made->start();
        return made;
    }();
    return thread;
}

} // namespace

void dispose_manager(QNetworkAccessManager* manager)
{
    if (!manager)
        return;
    manager->moveToThread(disposal_thread());
    manager->deleteLater();
}

} // namespace api::transport
