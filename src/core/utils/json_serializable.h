// Base of records read from JSON replies: unlike the settings records, a reader
// throws utils::json::parse_exception for a missing or mistyped field.
#pragma once

class QJsonObject;

namespace utils::json {

class serializable
{
public:
    // Throws utils::json::parse_exception.
    virtual void read(const QJsonObject& object) = 0;
    virtual QJsonObject write() const = 0;
    virtual ~serializable();
};

} // namespace utils::json
