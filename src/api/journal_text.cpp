#include "api/journal_text.h"

#include <QtCore/QRegularExpression>

namespace api {

namespace {

const QString hidden = QStringLiteral("hidden");

} // namespace

bool is_secret_name(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* suffix : {"password", "sessionid", "token", "secret"}) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

form_items hidden_items(form_items items, bool hide_message)
{
    for (auto& item : items) {
        if (is_secret_name(item.first) || (hide_message && item.first == QLatin1String("message")))
            item.second = hidden;
    }
    return items;
}

QString hidden_body(const QByteArray& body)
{
    // A key with a secret name followed by a string (closed or cut off at the end
    // of the body) or a bare value up to the next delimiter.
    static const QRegularExpression secret(
        QStringLiteral(R"RE(("[^"\\]*(?:password|sessionid|token|secret)"\s*:\s*))RE")
            + QStringLiteral(R"RE((?:"(?:[^"\\]|\\.)*(?:"|\\?$)|[^\s,}\]"]+))RE"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(body);
    if (!text.contains(QLatin1String("ssword"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("session"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("token"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("secret"), Qt::CaseInsensitive))
        return text;
    text.replace(secret, QStringLiteral("\\1\"hidden\""));
    return text;
}

} // namespace api
