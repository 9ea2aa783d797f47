// Small operations on the list of display profiles that the profiles menu, the
// profile editor and the monitors settings page share.
#pragma once

#include "settings/structures/profile.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace displays {

// When `index` is a valid index and that profile is the default one, no other
// profile stays default; otherwise nothing changes. Called after a profile is stored.
void keep_single_default(QList<settings::structures::profile>& profiles, int index);
// The names of all profiles but the one at `index`, in list order (-1: all).
QStringList profile_names_except(const QList<settings::structures::profile>& profiles, int index);
// Whether `names` holds `name` trimmed, compared without regard to case.
bool contains_name(const QStringList& names, const QString& name);
// The schedule rules of every profile but the one at `index` (-1: all), each with
// its profile's name at the same position of `owners`; both lists are emptied first.
void collect_other_rules(const QList<settings::structures::profile>& profiles, int index,
                         QList<settings::structures::schedule_rule>& rules, QStringList& owners);

} // namespace displays
