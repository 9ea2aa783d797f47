#include "displays/profile_list.h"

namespace displays {

void keep_single_default(QList<settings::structures::profile>& profiles, int index)
{
    if (index < 0 || index >= profiles.size() || !profiles.at(index).is_default)
        return;
    for (int i = 0; i < profiles.size(); ++i) {
        if (i != index)
            profiles[i].is_default = false;
    }
}

QStringList profile_names_except(const QList<settings::structures::profile>& profiles, int index)
{
    QStringList names;
    for (int i = 0; i < profiles.size(); ++i) {
        if (i != index)
            names << profiles.at(i).name;
    }
    return names;
}

bool contains_name(const QStringList& names, const QString& name)
{
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

void collect_other_rules(const QList<settings::structures::profile>& profiles, int index,
                         QList<settings::structures::schedule_rule>& rules, QStringList& owners)
{
    rules.clear();
    owners.clear();
    for (int i = 0; i < profiles.size(); ++i) {
        if (i == index)
            continue;
        for (const settings::structures::schedule_rule& rule : profiles.at(i).schedule) {
            rules << rule;
            owners << profiles.at(i).name;
        }
    }
}

} // namespace displays
