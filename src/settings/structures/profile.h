// A display profile: what opens on which monitor, and its weekly schedule.
#pragma once

#include "serialization/serializable.h"
#include "settings/structures/assignment.h"
#include "settings/structures/schedule_rule.h"

namespace utils {
class clock;
}

namespace settings::structures {

// The number of colours of the profile palette: a profile's colour index is taken
// modulo this count.
constexpr int profile_color_count = 8;

class profile : public serializable
{
public:
    // A record with the defaults of a profile read from an empty object.
    profile() = default;
    // A new profile to append to `existing`: its id is the clock's time in
    // milliseconds since the epoch, both time stamps the same time in seconds; the
    // name is "Профиль %1" with the first n that no existing profile carries exactly
    // (case and blanks count); the colour is the smallest palette index that no
    // existing profile uses, else the count of existing profiles modulo the palette
    // size. Not default, no restore delay, no assignments and no schedule.
    profile(const QList<profile>& existing, utils::clock* clock);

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
