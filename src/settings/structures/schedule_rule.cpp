#include "settings/structures/schedule_rule.h"

#include "serialization/json_forms.h"
#include "settings/structures/constants.h"

#include <algorithm>

namespace settings::structures {

namespace {

const QString id_key = QStringLiteral("id");
const QString rule_type_key = QStringLiteral("type");
const QString wrap_nights_key = QStringLiteral("wrap_nights");
const QString start_time_key = QStringLiteral("start_time");
const QString end_time_key = QStringLiteral("end_time");
const QString days_key = QStringLiteral("days");

const QStringList& type_names()
{
    static const QStringList names{QStringLiteral("daily"), QStringLiteral("weekdays"), QStringLiteral("weekends"),
                                   QStringLiteral("custom_days")};
    return names;
}

void read_time(const QJsonObject& object, const QString& key, QTime& time)
{
    const QString text = object.value(key).toString();
    if (!text.isEmpty())
        time = QTime::fromString(text, schedule_time_format);
}

QString time_text(const QTime& time)
{
    return time.isValid() ? time.toString(schedule_time_format) : QString();
}

} // namespace

void schedule_rule::read(const QJsonObject& object)
{
    read_truncated(object, id_key, id);
    type = std::max(0, int(type_names().indexOf(object.value(rule_type_key).toString())));
    read_field(object, wrap_nights_key, wrap_nights);
    read_time(object, start_time_key, start_time);
    read_time(object, end_time_key, end_time);
    days.clear();
    const QJsonValue list = object.value(days_key);
    if (list.isArray()) {
        for (const QJsonValue& day : list.toArray())
            days << day.toInt();
    }
}

QJsonObject schedule_rule::write() const
{
    QJsonArray day_list;
    for (int day : days)
        day_list.append(day);
    return {{days_key, day_list},
            {end_time_key, time_text(end_time)},
            {id_key, id},
            {start_time_key, time_text(start_time)},
            {rule_type_key, type_name(type)},
            {wrap_nights_key, wrap_nights}};
}

bool schedule_rule::operator==(const schedule_rule& other) const
{
    return id == other.id && type == other.type && days == other.days && start_time == other.start_time
        && end_time == other.end_time && wrap_nights == other.wrap_nights;
}

QString schedule_rule::type_name(int value)
{
    return type_names().value(value, type_names().first());
}

} // namespace settings::structures
