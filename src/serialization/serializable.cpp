#include "serialization/serializable.h"

#include <cmath>
#include <limits>

namespace settings {

QStringList serializable::diff(const serializable&, const QString&) const
{
    return {};
}

QString serializable::key() const
{
    return {};
}

bool serializable::read_section(const QJsonObject& parent)
{
    const QString name = key();
    if (name.isEmpty())
        return false;
    const QJsonValue value = parent.value(name);
    if (!value.isObject())
        return false;
    read(value.toObject());
    return true;
}

QStringList serializable::prefixed(const QStringList& entries, const QString& path) const
{
    const QString own = key();
    if (path.isEmpty() && own.isEmpty())
        return entries;
    const QString prefix = path.isEmpty() ? own : path;
    QStringList result;
    result.reserve(entries.size());
    for (const QString& entry : entries)
        result << prefix + QLatin1Char('/') + entry;
    return result;
}

void read_named_section(const QJsonObject& parent, const QString& name, serializable& section)
{
    const QJsonValue value = parent.value(name);
    if (value.isObject())
        section.read(value.toObject());
}

void read_field(const QJsonObject& object, const QString& key, bool& field)
{
    field = object.value(key).toBool(field);
}

namespace {

// A whole JSON number within [low, high].
bool whole_number(const QJsonValue& value, double low, double high, double& out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < low || d > high)
        return false;
    out = d;
    return true;
}

} // namespace

void read_field(const QJsonObject& object, const QString& key, int& field)
{
    double d = 0;
    if (whole_number(object.value(key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d))
        field = static_cast<int>(d);
}

void read_field(const QJsonObject& object, const QString& key, qint64& field)
{
    // 64-bit fields are written as their low 32 bits and read back sign-extended.
    double d = 0;
    if (whole_number(object.value(key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d))
        field = static_cast<int>(d);
}

void read_field(const QJsonObject& object, const QString& key, uint& field)
{
    double d = 0;
    if (whole_number(object.value(key), 0, std::numeric_limits<uint>::max(), d))
        field = static_cast<uint>(d);
}

void read_field(const QJsonObject& object, const QString& key, double& field)
{
    field = object.value(key).toDouble(field);
}

void read_field(const QJsonObject& object, const QString& key, QString& field)
{
    field = object.value(key).toString(field);
}

void read_field(const QJsonObject& object, const QString& key, QJsonObject& field)
{
    const QJsonValue value = object.value(key);
    if (value.isObject())
        field = value.toObject();
}

void read_field(const QJsonObject& object, const QString& key, QJsonArray& field)
{
    const QJsonValue value = object.value(key);
    if (value.isArray())
        field = value.toArray();
}

} // namespace settings
