// One weekly rule of a display profile: which days, from when to when.
#pragma once

#include "serialization/serializable.h"

#include <QtCore/QList>
#include <QtCore/QTime>

namespace settings::structures {

class schedule_rule : public serializable
{
public:
    enum rule_type : int {
        daily = 0,
        weekdays = 1,
        weekends = 2,
        custom_days = 3,
    };

    // "id", "type" (text; unknown or missing: daily), "wrap_nights", "start_time" and
    // "end_time" ("HH:mm"; empty or missing keeps the time, unparsable gives an
    // invalid one), "days" (emptied, then filled from an array).
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;

    bool operator==(const schedule_rule& other) const;
    bool operator!=(const schedule_rule& other) const { return !(*this == other); }

    // "daily", "weekdays", "weekends", "custom_days"; "daily" for any other value.
    static QString type_name(int type);

    qint64 id = 0;
    int type = daily;
    QList<int> days; // 1 Monday to 7 Sunday, for custom days
    QTime start_time{0, 0};
    QTime end_time{0, 0};
    // Where the after-midnight part of an overnight range belongs.
    bool wrap_nights = true;
};

} // namespace settings::structures
