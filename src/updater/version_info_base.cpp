#include "updater/version_info_base.h"

#include "core/utils/json.h"
#include "core/utils/text_format.h"

#include <QtCore/QJsonObject>

namespace utils::updates {

void version_info_base::read(const QJsonObject& object)
{
    const auto missing = utils::json::find_missing(
        object, {QStringLiteral("build"), QStringLiteral("date"), QStringLiteral("version")});
    if (!missing.first)
        throw utils::json::parse_exception(QStringLiteral("Missing field \"%1\"").arg(missing.second));

    const QJsonValue build_value = object.value(QStringLiteral("build"));
    if (!build_value.isDouble())
        throw utils::json::parse_exception(QStringLiteral("Field \"build\" is not an integer"));
    const QJsonValue date_value = object.value(QStringLiteral("date"));
    if (!date_value.isString())
        throw utils::json::parse_exception(QStringLiteral("Field \"date\" is not a string"));
    const QJsonValue version_value = object.value(QStringLiteral("version"));
    if (!version_value.isString())
        throw utils::json::parse_exception(QStringLiteral("Field \"version\" is not a string"));

    // A fraction or a number beyond int reads as 0.
    build = build_value.toInt(0);
    date = QDate::fromString(date_value.toString(), Qt::ISODate);
    version = version_value.toString();
}

QJsonObject version_info_base::write() const
{
    return {};
}

QString shown_version(const QString& version)
{
    return utils::shown_text(version, max_shown_version_chars);
}

QString version_text(const version_info_base& v, bool with_date, bool html)
{
    const QString version = shown_version(v.version);
    // The version is the update service's text: HTML takes it escaped.
    QString text = html ? QStringLiteral("Версия <span class='hl'>%1</span> (сборка <span class='hl'>%2</span>)")
                              .arg(version.toHtmlEscaped())
                              .arg(v.build)
                        : QStringLiteral("Версия %1, сборка %2").arg(version).arg(v.build);
    if (with_date && v.date.isValid()) {
        const QString date = v.date.toString(QStringLiteral("dd.MM.yyyy"));
        text += html ? QStringLiteral(" (<span class='hl'>%1</span>)").arg(date) : QStringLiteral(", %1").arg(date);
    }
    return text;
}

} // namespace utils::updates
