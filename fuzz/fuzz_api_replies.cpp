// Fuzzes what the client reads of the service's replies itself, after Qt's JSON
// parser: the reply as the journal shows it (secrets hidden), the sign-in reply's
// flags, the user settings behind it, the pages of events and the event subjects,
// and the update service's offer.
#include "api/journal_text.h"
#include "api/reply_values.h"
#include "api/user_info.h"
#include "core/utils/json.h"
#include "db/events/event.h"
#include "updater/update_info.h"

#include "fuzz_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void sign_in(const QJsonObject& object)
{
    (void)api::loose_flag(object.value(QStringLiteral("ChangePasswordAtNextLogin")));
    (void)api::integer_flag(object.value(QStringLiteral("IsGuardUser")));
    int skipped = 0;
    const api::user_info info = api::user_info::read(object, QStringLiteral("{fuzz}"), &skipped);
    if (skipped < 0 || info.schemas.size() + skipped > object.value(QStringLiteral("Schemas")).toArray().size())
        abort();
}

void events_page(const QJsonArray& page)
{
    for (const QJsonValue& element : page) {
        (void)db::events::event_number(element.toObject().value(QStringLiteral("ID")));
        const db::events::event_ptr e = db::events::make_event(QJsonDocument(element.toObject()), QStringLiteral("{fuzz}"));
        if (!e)
            abort();
        (void)e->description();
        (void)e->image();
        db::events::event_subject subject;
        subject.read(element.toObject(), QStringLiteral("{fuzz}"));
    }
}

void update_offer(const QJsonObject& object)
{
    utils::updates::update_info offer;
    try {
        offer.read(object);
    } catch (const utils::json::parse_exception&) {
        return;
    }
    (void)utils::updates::version_text(offer, true, true);
    for (const auto& entry : offer.changelog)
        (void)utils::updates::version_text(entry, true, false);
}

} // namespace

// Byte 0 picks the reader of the rest: 0 the journal's view of a body, 1 a sign-in
// reply and user settings, 2 a page of events (an array, or the objects of one),
// 3 an update offer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Event pictures are decoded, which needs a GUI application.
    fuzz::ensure_application<QGuiApplication>("fuzz_api_replies");
    fuzz::quiet_journal();
    // Pictures that do not decode make Qt warn on nearly every input.
    fuzz::silence_qt_messages();
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const int which = data[0] % 4;
    if (which == 0) {
        const QString shown = api::hidden_body(body);
        // The shown part is bounded whatever the body's size.
        if (shown.size() > 4 * api::max_logged_body_bytes + 200)
            abort();
        return 0;
    }
    QJsonParseError error;
    const QJsonDocument document = fuzz::parse_json(body, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    if (which == 1)
        sign_in(document.object());
    else if (which == 2)
        events_page(document.isArray() ? document.array() : QJsonArray{document.object()});
    else
        update_offer(document.object());
    return 0;
}
