#include "settings/structures/profile.h"

#include "core/utils/clock.h"
#include "serialization/fields.h"

#include <QtCore/QSet>

namespace settings::structures {

namespace {

constexpr field_list profile_fields{
    field("id", &profile::id, truncated),
    field("name", &profile::name),
    field("is_default", &profile::is_default),
    field("created_at", &profile::created_at, truncated),
    field("updated_at", &profile::updated_at, truncated),
    field("assignments", &profile::assignments, or_zero),
    field("restore_timeout_sec", &profile::restore_timeout_sec),
    field("schedule", &profile::schedule, or_zero),
    field("color_index", &profile::color_index),
};

} // namespace

profile::profile(const QList<profile>& existing, utils::clock* clock)
{
    id = utils::clock::or_system(clock)->now_ms();
    created_at = id / 1000;
    updated_at = created_at;

    QSet<QString> names;
    QSet<int> colors;
    for (const profile& p : existing) {
        names.insert(p.name);
        colors.insert(p.color_index);
    }
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("Профиль %1").arg(n);
        if (!names.contains(candidate)) {
            name = candidate;
            break;
        }
    }
    color_index = existing.size() % profile_color_count;
    for (int i = 0; i < profile_color_count; ++i) {
        if (!colors.contains(i)) {
            color_index = i;
            break;
        }
    }
}

void profile::read(const QJsonObject& object)
{
    profile_fields.read(object, *this);
}

QJsonObject profile::write() const
{
    return profile_fields.write(*this);
}

bool profile::operator==(const profile& other) const
{
    return profile_fields.equal(*this, other);
}

} // namespace settings::structures
