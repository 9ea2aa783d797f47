#include "api/reply_values.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace api {

bool integer_flag(const QJsonValue& value)
{
    return value.toInt() != 0;
}

bool loose_flag(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        return !text.isEmpty() && text != QLatin1String("0")
               && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    default:
        return false;
    }
}

} // namespace api
