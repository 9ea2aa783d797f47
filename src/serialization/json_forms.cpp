#include "serialization/json_forms.h"

#include "serialization/serializable.h"

#include <QtCore/QJsonDocument>

#include <cmath>
#include <limits>

namespace settings {

namespace {

const QString x_key = QStringLiteral("x");
const QString y_key = QStringLiteral("y");
const QString width_key = QStringLiteral("width");
const QString height_key = QStringLiteral("height");

int int_or_zero(const QJsonObject& object, const QString& key)
{
    int value = 0;
    read_field(object, key, value);
    return value;
}

} // namespace

QRect rect_from_json(const QJsonObject& object)
{
    return QRect(int_or_zero(object, x_key), int_or_zero(object, y_key), int_or_zero(object, width_key),
                 int_or_zero(object, height_key));
}

QJsonObject rect_to_json(const QRect& rect)
{
    return {{height_key, rect.height()}, {width_key, rect.width()}, {x_key, rect.x()}, {y_key, rect.y()}};
}

QString json_text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void read_truncated(const QJsonObject& object, const QString& key, qint64& field)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return;
    const double d = std::trunc(value.toDouble());
    // 2^63 is exactly representable; anything at or beyond it would overflow.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit)
        field = std::numeric_limits<qint64>::max();
    else if (d < -limit)
        field = std::numeric_limits<qint64>::min();
    else
        field = static_cast<qint64>(d);
}

void read_truncated(const QJsonObject& object, const QString& key, quint64& field)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return;
    const double d = std::trunc(value.toDouble());
    constexpr double half = 9223372036854775808.0; // 2^63
    if (d <= 0)
        field = 0;
    else if (d >= 2 * half)
        field = std::numeric_limits<quint64>::max();
    else if (d >= half)
        field = static_cast<quint64>(d - half) + (quint64(1) << 63);
    else
        field = static_cast<quint64>(d);
}

} // namespace settings
