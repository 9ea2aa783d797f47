// Form items of API requests: building them, the body text, id lists.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace api {

// The form items of a request as plain text (key, value), in order, repeats
// kept; nothing in them is read as an escape.
using form_items = QList<QPair<QString, QString>>;

// The UTF-8 bytes of the text with every byte but ASCII letters, digits and
// "-", ".", "_", "~" written as %XX.
QString percent_encoded(const QString& text);

// "key=value&key=value" with keys and values percent-encoded (a space as %20,
// "+" as %2B), so that any form decoder reads back exactly the items.
QString encode_form(const form_items& items);

// "[1, 2, 3]"; "[]" for no ids.
QString join_ids(const QList<int>& ids);

} // namespace api
