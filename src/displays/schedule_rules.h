// The weekly rules of display profiles as minutes of the week: which minutes a rule
// covers, whether it covers a moment, whether two rules meet, and its short text.
#pragma once

#include "settings/structures/schedule_rule.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QTime>

namespace displays {

// Minutes in a day; minute 0 of the week is Monday 00:00.
constexpr int minutes_per_day = 1440;

// [from, to) in minutes of the week, from included.
using week_interval = QPair<qint32, qint32>;

// Weekdays 1..5, weekends 6..7, custom days their stored days sorted without
// repeats (not filtered), any other type 1..7.
QList<int> rule_days(const settings::structures::schedule_rule& rule);
// The minutes the rule covers; an overnight tail goes to the next listed day when
// the rule wraps nights or starts where it ends, else to the next calendar day.
QList<week_interval> rule_intervals(const settings::structures::schedule_rule& rule);
// Whether the rule covers the minute of `time` on `day` (1 Monday .. 7 Sunday).
bool rule_matches(const settings::structures::schedule_rule& rule, int day, const QTime& time);
// The end is a valid time after midnight and before the start.
bool rule_crosses_midnight(const settings::structures::schedule_rule& rule);
// Some minute is covered by both rules.
bool rules_overlap(const settings::structures::schedule_rule& a, const settings::structures::schedule_rule& b);
// "Пн–Пт, 09:00 – 18:00", "Ежедневно, 08:00 – 08:00 (круглосуточно)", "—, круглосуточно".
QString describe_rule(const settings::structures::schedule_rule& rule);

} // namespace displays
