// How a display-profile assignment names its monitor.
#pragma once

#include <QtCore/QString>

namespace settings::structures {

class monitor;

class monitor_target
{
public:
    monitor_target();
    monitor_target(QString by, QString value, QString label = QString());

    // By and value; the label is for display only.
    bool operator==(const monitor_target& other) const;
    bool operator!=(const monitor_target& other) const { return !(*this == other); }

    // False for an empty value; otherwise the value against the monitor's hardware
    // id when by is "hardware_id", against its system name for any other by.
    bool matches(const monitor& m) const;

    QString by;    // "hardware_id" or "system_name"
    QString value; // that identifier
    QString label; // a readable name of the monitor
};

} // namespace settings::structures
