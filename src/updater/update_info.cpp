#include "updater/update_info.h"

#include "core/utils/json.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace utils::updates {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw utils::json::parse_exception(text);
}

void require(const QJsonObject& object, const QStringList& keys)
{
    const auto missing = utils::json::find_missing(object, keys);
    if (!missing.first)
        fail(QStringLiteral("Missing field \"%1\"").arg(missing.second));
}

} // namespace

void update_info::changelog_entry::read(const QJsonObject& object)
{
    version_info_base::read(object);
    require(object, {QStringLiteral("changes")});
    const QJsonValue list = object.value(QStringLiteral("changes"));
    if (!list.isArray())
        fail(QStringLiteral("Field \"changes\" is not an array"));
    QStringList texts;
    for (const QJsonValue& change : list.toArray()) {
        if (!change.isString())
            fail(QStringLiteral("Field \"changes\" entry is not a string"));
        texts << change.toString();
    }
    changes = texts;
}

bool update_info::valid() const
{
    return build != 0;
}

void update_info::read(const QJsonObject& object)
{
    version_info_base::read(object);
    require(object, {QStringLiteral("changelog"), QStringLiteral("download_url")});
    const QJsonValue list = object.value(QStringLiteral("changelog"));
    if (!list.isArray())
        fail(QStringLiteral("Field \"changelog\" is not an array"));
    const QJsonValue url = object.value(QStringLiteral("download_url"));
    if (!url.isString())
        fail(QStringLiteral("Field \"download_url\" is not a string"));

    QList<changelog_entry> entries;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            fail(QStringLiteral("Field \"changelog\" entry is not an object"));
        changelog_entry entry;
        entry.read(element.toObject());
        entries.append(entry);
    }
    changelog = entries;
    download_url = url.toString();
}

} // namespace utils::updates
