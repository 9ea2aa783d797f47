#include "displays/schedule_rules.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace displays {

namespace {

using settings::structures::schedule_rule;

int minute_of_day(const QTime& time)
{
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

QList<int> listed_days(const schedule_rule& rule)
{
    QList<int> days;
    for (int day : rule_days(rule)) {
        if (day >= 1 && day <= 7)
            days << day;
    }
    return days;
}

QString days_text(const schedule_rule& rule)
{
    switch (rule.type) {
    case schedule_rule::weekdays:
        return QStringLiteral("Пн–Пт");
    case schedule_rule::weekends:
        return QStringLiteral("Сб–Вс");
    case schedule_rule::custom_days: {
        static const QStringList names = {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                          QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                          QStringLiteral("Вс")};
        QStringList parts;
        for (int day : listed_days(rule))
            parts << names.at(day - 1);
        return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(", "));
    }
    default:
        return QStringLiteral("Ежедневно");
    }
}

QString time_text(int minute)
{
    return QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm"));
}

} // namespace

QList<int> rule_days(const schedule_rule& rule)
{
    switch (rule.type) {
    case schedule_rule::weekdays:
        return {1, 2, 3, 4, 5};
    case schedule_rule::weekends:
        return {6, 7};
    case schedule_rule::custom_days: {
        QList<int> days = rule.days;
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        return days;
    }
    default:
        return {1, 2, 3, 4, 5, 6, 7};
    }
}

QList<week_interval> rule_intervals(const schedule_rule& rule)
{
    const int s = minute_of_day(rule.start_time);
    const int e = minute_of_day(rule.end_time);
    const QList<int> days = listed_days(rule);
    const bool tail_on_listed_day = rule.wrap_nights || !rule_crosses_midnight(rule);
    QList<week_interval> intervals;
    for (int i = 0; i < days.size(); ++i) {
        const qint32 base = (days.at(i) - 1) * minutes_per_day;
        if (s < e) {
            intervals << week_interval(base + s, base + e);
            continue;
        }
        intervals << week_interval(base + s, base + minutes_per_day);
        if (e > 0) {
            const int next = tail_on_listed_day ? days.at((i + 1) % days.size()) : days.at(i) % 7 + 1;
            const qint32 tail = (next - 1) * minutes_per_day;
            intervals << week_interval(tail, tail + e);
        }
    }
    return intervals;
}

bool rule_matches(const schedule_rule& rule, int day, const QTime& time)
{
    if (day < 1 || day > 7)
        return false;
    const qint32 minute = (day - 1) * minutes_per_day + minute_of_day(time);
    for (const week_interval& interval : rule_intervals(rule)) {
        if (interval.first <= minute && minute < interval.second)
            return true;
    }
    return false;
}

bool rule_crosses_midnight(const schedule_rule& rule)
{
    if (!rule.end_time.isValid())
        return false;
    const int e = minute_of_day(rule.end_time);
    return e > 0 && e < minute_of_day(rule.start_time);
}

bool rules_overlap(const schedule_rule& a, const schedule_rule& b)
{
    const QList<week_interval> second = rule_intervals(b);
    for (const week_interval& x : rule_intervals(a)) {
        for (const week_interval& y : second) {
            if (x.first < y.second && y.first < x.second)
                return true;
        }
    }
    return false;
}

QString describe_rule(const schedule_rule& rule)
{
    const QString days = days_text(rule);
    const int s = minute_of_day(rule.start_time);
    const int e = minute_of_day(rule.end_time);
    if (s == e) {
        if (s != 0)
            return QStringLiteral("%1, %2 – %3 (круглосуточно)").arg(days, time_text(s), time_text(e));
        return QStringLiteral("%1, круглосуточно").arg(days);
    }
    QString suffix;
    if (rule_crosses_midnight(rule))
        suffix = rule.wrap_nights ? QStringLiteral(" (ночной, до утра)") : QStringLiteral(" (ночной, до утра следующего дня)");
    return QStringLiteral("%1, %2 – %3%4").arg(days, time_text(s), time_text(e), suffix);
}

} // namespace displays
