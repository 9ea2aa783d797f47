#include "settings/structures/profile.h"

#include "serialization/fields.h"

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
