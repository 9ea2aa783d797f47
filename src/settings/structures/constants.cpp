#include "settings/structures/constants.h"

namespace settings::structures {

namespace content_kind {
const QString main_window = QStringLiteral("main_window");
const QString alarm_monitor = QStringLiteral("alarm_monitor");
const QString events = QStringLiteral("events");
const QString guard_monitor = QStringLiteral("guard_monitor");
const QString map = QStringLiteral("map");
const QString monitoring = QStringLiteral("monitoring");
const QString plan = QStringLiteral("plan");
const QString report = QStringLiteral("report");
const QString view = QStringLiteral("view");
const QString empty = QStringLiteral("empty");
} // namespace content_kind

namespace target_kind {
const QString hardware_id = QStringLiteral("hardware_id");
const QString system_name = QStringLiteral("system_name");
} // namespace target_kind

namespace ident_kind {
const QString server = QStringLiteral("server");
const QString tag = QStringLiteral("tag");
const QString report = QStringLiteral("report");
} // namespace ident_kind

const QString url_placeholder = QStringLiteral("%url%");
const QString schedule_time_format = QStringLiteral("HH:mm");

} // namespace settings::structures
