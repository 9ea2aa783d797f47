// Field checks of JSON objects read from replies and files, and the exception
// their readers throw for a missing or mistyped field.
#pragma once

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stdexcept>

class QJsonObject;

namespace utils::json {

class parse_exception : public std::runtime_error
{
public:
    // what() is the message in UTF-8.
    explicit parse_exception(const QString& message);
};

// True when the object holds every key (true for an empty list).
bool has_fields(const QJsonObject& object, const QStringList& keys);
// (false, the first key in list order that the object lacks), or (true, "").
QPair<bool, QString> find_missing(const QJsonObject& object, const QStringList& keys);

} // namespace utils::json
