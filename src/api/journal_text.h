// What of a request and its reply may be written to the journal: secrets
// (passwords, session ids, tokens) appear as "hidden".
#pragma once

#include "api/form_encoding.h"

namespace api {

// True for a form item or JSON key that carries a secret: a name ending in
// "password", "sessionid", "token" or "secret", in any letter case.
bool is_secret_name(const QString& name);

// The items with every secret value replaced by "hidden"; with hide_message,
// the "message" item (a feedback report) too.
form_items hidden_items(form_items items, bool hide_message);

// The reply body as text, with the value of every secret key replaced by
// "hidden" (also in a body that is not, or not whole, JSON).
QString hidden_body(const QByteArray& body);

} // namespace api
