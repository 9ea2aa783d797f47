#include "api/form_encoding.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace api {

QString percent_encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encode_form(const form_items& items)
{
    QString body;
    for (const auto& item : items) {
        if (!body.isEmpty())
            body += QLatin1Char('&');
        body += percent_encoded(item.first) + QLatin1Char('=') + percent_encoded(item.second);
    }
    return body;
}

QString join_ids(const QList<int>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (const int id : ids)
        parts.append(QString::number(id));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace api
