// What of a request and its reply may be written to the journal: secrets
// (passwords, session ids, tokens) appear as "hidden".
#pragma once

#include "api/form_encoding.h"

#include <QtCore/QByteArray>

namespace api {

// Reply bodies are shown in the journal up to this many bytes.
constexpr int max_logged_body_bytes = 64 * 1024;

// True for a form item or JSON key that carries a secret: a name that, compared
// without letter case, "_" and "-", ends in "password", "sessionid", "token" or
// "secret", or in one of them and "s" (a list of them).
bool is_secret_name(const QString& name);

// The items with every secret value replaced by "hidden"; with hide_message,
// the "message" item (a feedback report) too.
form_items hidden_items(form_items items, bool hide_message);

// The reply body as text for the journal: its first max_logged_body_bytes (cut
// before a letter split by the bound), followed by " … [N bytes in all]" when
// longer. The value of every member whose name is a secret name is shown as
// "hidden", whatever its type (text, number, literal, object or array); so is a
// value that the bound or the end of the body cuts off. A body that is not JSON
// is read the same way: a quoted name followed by ":" and its value. Takes time
// in the shown part only, whatever the body's size.
QString hidden_body(const QByteArray& body);

} // namespace api
