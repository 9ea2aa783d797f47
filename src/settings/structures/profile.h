// A display profile: what opens on which monitor, and its weekly schedule.
#pragma once

#include "serialization/serializable.h"
#include "settings/structures/assignment.h"
#include "settings/structures/schedule_rule.h"

namespace settings::structures {

class profile : public serializable
{
public:
    // Missing members keep their value; "assignments" and "schedule" are emptied and
    // refilled when they are arrays (each element read into a default record).
    void read(const QJsonObject& object) override;
    // All nine keys; ids and times as 64-bit integers.
    QJsonObject write() const override;

    // Every field, the lists element by element in order.
    bool operator==(const profile& other) const;
    bool operator!=(const profile& other) const { return !(*this == other); }

    qint64 id = 0;
    QString name;
    bool is_default = false;
    qint64 created_at = 0; // seconds since the epoch
    qint64 updated_at = 0; // seconds since the epoch
    QList<assignment> assignments;
    int restore_timeout_sec = 0;
    QList<schedule_rule> schedule;
    int color_index = 0;
};

} // namespace settings::structures
