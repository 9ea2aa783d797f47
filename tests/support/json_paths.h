// JSON objects seen as leaves under slash-separated paths ("windows/events/height"),
// for tests of settings records.
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace testsupport {

using json_leaves = QMap<QString, QJsonValue>;

// Every leaf of object (arrays count as leaves) under its path.
json_leaves flatten(const QJsonObject& object);
// The same, each path put after prefix and "/", added to out.
void flatten(const QJsonObject& object, const QString& prefix, json_leaves& out);

// object with value put at path, creating objects on the way.
QJsonObject with_value(QJsonObject object, const QString& path, const QJsonValue& value);

// A value of another JSON type than value (a string for numbers, a number for
// strings, the text "true" for booleans).
QJsonValue mistyped(const QJsonValue& value);

} // namespace testsupport
