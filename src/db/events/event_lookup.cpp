// api::client::event: one event by its ident. It lives beside the event factory,
// since the API client's own folder knows no event classes.
#include "api/client.h"

#include "core/logs/journal.h"
#include "db/events/event.h"
#include "db/events/ident.h"

namespace api {

std::shared_ptr<db::events::event> client::event(const db::events::ident& id)
{
    const QDateTime now = utils::clock::or_system(time_source.load())->now().toOffsetFromUtc(getTimeOffset());
    const QJsonArray events = getEvents({}, now, id.id, now.addYears(-10), id.id, 1, QString(), {});
    for (const QJsonValue& element : events) {
        const QJsonObject object = element.toObject();
        if (db::events::event_number(object.value(QStringLiteral("ID"))) != id.id)
            continue;
        db::events::event_ptr found = db::events::make_event(QJsonDocument(object), id.server);
        if (!found) {
            logs::journal::instance()->error(logs::category::api, id.server, QStringLiteral("event"),
                                             QStringLiteral("Error parsing event %1").arg(id.id), logs::flag::merge);
        }
        return found;
    }
    return nullptr;
}

} // namespace api
