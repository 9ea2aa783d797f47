#include "settings/structures/profile.h"

#include "settings/record/json_forms.h"

namespace settings::structures {

namespace {

const QString id_key = QStringLiteral("id");
const QString name_key = QStringLiteral("name");
const QString is_default_key = QStringLiteral("is_default");
const QString created_at_key = QStringLiteral("created_at");
const QString updated_at_key = QStringLiteral("updated_at");
const QString assignments_key = QStringLiteral("assignments");
const QString restore_timeout_sec_key = QStringLiteral("restore_timeout_sec");
const QString schedule_key = QStringLiteral("schedule");
const QString color_index_key = QStringLiteral("color_index");

} // namespace

void profile::read(const QJsonObject& object)
{
    read_truncated(object, id_key, id);
    read_field(object, name_key, name);
    read_field(object, is_default_key, is_default);
    read_truncated(object, created_at_key, created_at);
    read_truncated(object, updated_at_key, updated_at);
    assignments.clear();
    append_records(object.value(assignments_key).toArray(), assignments);
    read_field(object, restore_timeout_sec_key, restore_timeout_sec);
    schedule.clear();
    append_records(object.value(schedule_key).toArray(), schedule);
    read_field(object, color_index_key, color_index);
}

QJsonObject profile::write() const
{
    return {{assignments_key, write_list(assignments)},
            {color_index_key, color_index},
            {created_at_key, created_at},
            {id_key, id},
            {is_default_key, is_default},
            {name_key, name},
            {restore_timeout_sec_key, restore_timeout_sec},
            {schedule_key, write_list(schedule)},
            {updated_at_key, updated_at}};
}

bool profile::operator==(const profile& other) const
{
    return id == other.id && name == other.name && is_default == other.is_default && created_at == other.created_at
        && updated_at == other.updated_at && assignments == other.assignments
        && restore_timeout_sec == other.restore_timeout_sec && schedule == other.schedule
        && color_index == other.color_index;
}

} // namespace settings::structures
