// Texts shared by the display, main-window and grid code: content kinds, monitor
// target kinds, floating-window ident kinds, the stream-address placeholder and
// the time format of schedule rules.
#pragma once

#include <QtCore/QString>

namespace settings::structures {

// The type of a content_spec.
namespace content_kind {
extern const QString main_window;
extern const QString alarm_monitor;
extern const QString events;
extern const QString guard_monitor;
extern const QString map;
extern const QString monitoring;
extern const QString plan;
extern const QString report;
extern const QString view;
extern const QString empty;
} // namespace content_kind

// The "by" of a monitor_target.
namespace target_kind {
extern const QString hardware_id;
extern const QString system_name;
} // namespace target_kind

// The prefixes of floating-window idents (followed by ":").
namespace ident_kind {
extern const QString server;
extern const QString tag;
extern const QString report;
} // namespace ident_kind

// Stands for the stream address in the arguments of a stream application.
extern const QString url_placeholder;
// Start and end times of schedule rules.
extern const QString schedule_time_format;

} // namespace settings::structures
