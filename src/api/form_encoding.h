// Form items of API requests: building them, the body text, id lists.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class QUrlQuery;

namespace api {

using form_items = QList<QPair<QString, QString>>;

// Appends key = value, both taken literally: a "%" or "+" in the text stays itself.
void add_item(QUrlQuery& query, const QString& key, const QString& value);
// The query's items as plain text, in order, repeats kept.
form_items decoded_items(const QUrlQuery& query);

// The UTF-8 bytes of the text with every byte but ASCII letters, digits and
// "-", ".", "_", "~" written as %XX.
QString percent_encoded(const QString& text);

// "key=value&key=value" with keys and values percent-encoded (a space as %20,
// "+" as %2B), so that any form decoder reads back exactly the items.
QString encode_form(const form_items& items);

// "[1, 2, 3]"; "[]" for no ids.
QString join_ids(const QList<int>& ids);

} // namespace api
