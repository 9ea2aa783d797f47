#include "core/utils/json.h"

#include <QtCore/QJsonObject>

namespace utils::json {

parse_exception::parse_exception(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

bool has_fields(const QJsonObject& object, const QStringList& keys)
{
    return find_missing(object, keys).first;
}

QPair<bool, QString> find_missing(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (!object.contains(key))
            return {false, key};
    }
    return {true, QString()};
}

} // namespace utils::json
