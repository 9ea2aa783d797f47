#include "core/logs/json_pictures.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace logs {

namespace {

bool is_base64(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=' || u == '\r' || u == '\n';
        if (!ok)
            return false;
    }
    return true;
}

QString name_of(const QString& text)
{
    // Four characters carry three bytes; padding and line breaks carry none.
    qint64 characters = 0;
    for (const QChar c : text) {
        if (c != QLatin1Char('=') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            ++characters;
    }
    const qint64 bytes = characters * 3 / 4;
    const QByteArray head = QByteArray::fromBase64(text.left(12).toLatin1());
    QString kind = QStringLiteral("base64 data");
    if (head.startsWith("\xFF\xD8\xFF"))
        kind = QStringLiteral("JPEG picture");
    else if (head.startsWith("\x89PNG"))
        kind = QStringLiteral("PNG picture");
    else if (head.startsWith("GIF8"))
        kind = QStringLiteral("GIF picture");
    return QStringLiteral("<%1, %2 bytes>").arg(kind).arg(bytes);
}

QJsonValue named(const QJsonValue& value, bool& changed)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.size() >= least_named_base64 && is_base64(text)) {
            changed = true;
            return name_of(text);
        }
        return value;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        bool inner = false;
        for (int i = 0; i < array.size(); ++i) {
            bool one = false;
            const QJsonValue replaced = named(array.at(i), one);
            if (one) {
                array.replace(i, replaced);
                inner = true;
            }
        }
        if (!inner)
            return value;
        changed = true;
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        bool inner = false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool one = false;
            const QJsonValue replaced = named(it.value(), one);
            if (one) {
                it.value() = replaced;
                inner = true;
            }
        }
        if (!inner)
            return value;
        changed = true;
        return object;
    }
    return value;
}

} // namespace

QJsonDocument with_pictures_named(const QJsonDocument& document)
{
    bool changed = false;
    if (document.isObject()) {
        const QJsonValue result = named(document.object(), changed);
        return changed ? QJsonDocument(result.toObject()) : document;
    }
    if (document.isArray()) {
        const QJsonValue result = named(document.array(), changed);
        return changed ? QJsonDocument(result.toArray()) : document;
    }
    return document;
}

} // namespace logs
