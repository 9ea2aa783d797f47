// One guard zone of a server: a group of alarm sensors armed and disarmed as one.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace api {

struct guard_zone {
    // The windows key their icons and texts by the enumerator names.
    enum zone_state { unknown = 0, alert = 1, armed = 2, disarmed = 3, fault = 4 };

    int id = 0;
    QString name;
    QList<int> schema_ids; // each once, in the order first listed
    zone_state state = unknown;
};

} // namespace api
