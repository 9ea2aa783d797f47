#include "api/auth_events.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace api {

auth_events* auth_events::instance()
{
    static auth_events* const the_events = [] {
        qRegisterMetaType<password_change_context>("api::password_change_context");
        auto* events = new auth_events;
        // Made on another thread first, it still belongs to the main thread.
        if (QCoreApplication::instance() && events->thread() != QCoreApplication::instance()->thread())
            events->moveToThread(QCoreApplication::instance()->thread());
        return events;
    }();
    return the_events;
}

auth_events::auth_events() = default;

} // namespace api
