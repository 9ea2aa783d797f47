// JSON forms that several records share: the rectangle object, numbers read by
// truncation, compact text, lists of records.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>

namespace settings {

// {"height", "width", "x", "y"}; a missing or non-integer member counts as 0.
QRect rect_from_json(const QJsonObject& object);
QJsonObject rect_to_json(const QRect& rect);

// The object's compact JSON text.
QString json_text(const QJsonObject& object);

// A JSON number with its fraction dropped; the field keeps its value when the
// member is missing or not a number. Numbers beyond the type's range are clamped.
void read_truncated(const QJsonObject& object, const QString& key, qint64& field);
void read_truncated(const QJsonObject& object, const QString& key, quint64& field);

// Appends one record per element: each element, taken as an object (anything else
// as an empty object), is read into a default-constructed record.
template <typename Record>
void append_records(const QJsonArray& array, QList<Record>& list)
{
    for (const QJsonValue& element : array) {
        Record r;
        r.read(element.toObject());
        list.append(r);
    }
}

// Replaces list with one record per element of object[key] when that is an array
// (elements as append_records reads them); otherwise the list stays as it is.
template <typename Record>
void refill_when_array(const QJsonObject& object, const QString& key, QList<Record>& list)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return;
    list.clear();
    append_records(value.toArray(), list);
}

} // namespace settings
