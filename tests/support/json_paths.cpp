#include "support/json_paths.h"

namespace testsupport {

void flatten(const QJsonObject& object, const QString& prefix, json_leaves& out)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('/') + it.key();
        if (it.value().isObject())
            flatten(it.value().toObject(), path, out);
        else
            out.insert(path, it.value());
    }
}

json_leaves flatten(const QJsonObject& object)
{
    json_leaves out;
    flatten(object, QString(), out);
    return out;
}

QJsonObject with_value(QJsonObject object, const QString& path, const QJsonValue& value)
{
    const int slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        object.insert(path, value);
        return object;
    }
    const QString head = path.left(slash);
    object.insert(head, with_value(object.value(head).toObject(), path.mid(slash + 1), value));
    return object;
}

QJsonValue mistyped(const QJsonValue& value)
{
    if (value.isString())
        return 1;
    if (value.isBool())
        return QStringLiteral("true");
    return QString::number(value.toDouble());
}

} // namespace testsupport
