#include "displays/window_content.h"

#include "displays/manager.h"
#include "settings/structures/floating_window.h"
#include "settings/structures/monitor.h"

#include <QtCore/QStringList>

namespace displays {

namespace {

using settings::structures::content_spec;
using settings::structures::floating_window;

// The main server is "main" in idents and the empty text in assignments.
QString server_scope(const QString& text)
{
    return text == QLatin1String("main") ? QString() : text;
}

} // namespace

content_spec window_content(const floating_window& record)
{
    content_spec content;
    content.type.clear();
    const sidenav_tags::tag_compound tag = record.ident_tag();
    switch (record.type) {
    case floating_window::alarm_monitor:
        return content_spec(QStringLiteral("alarm_monitor"), tag.id);
    case floating_window::guard_monitor:
        if (record.ident_is(QStringLiteral("server")))
            return content_spec(QStringLiteral("guard_monitor"), 0, server_scope(record.ident_value()));
        break;
    case floating_window::events:
        return content_spec(QStringLiteral("events"), 0);
    case floating_window::map:
        return content_spec(QStringLiteral("map"), tag.id);
    case floating_window::monitoring:
        return content_spec(QStringLiteral("monitoring"), 0);
    case floating_window::plan:
        if (record.ident_is(QStringLiteral("server"))) {
            const QStringList parts = record.ident_value().split(QLatin1Char(':'));
            if (parts.size() == 2)
                return content_spec(QStringLiteral("plan"), qint64(parts.at(1).toULongLong()), server_scope(parts.at(0)));
        }
        break;
    case floating_window::report:
        if (record.ident_is(QStringLiteral("report")))
            return content_spec(QStringLiteral("report"), 0, record.ident_value());
        break;
    case floating_window::view:
        return content_spec(QStringLiteral("view"), tag.id,
                            tag.type == sidenav_tags::node_tag::common_views_element ? QStringLiteral("common")
                                                                                     : QStringLiteral("private"));
    default:
        break;
    }
    return content;
}

settings::structures::monitor_target monitor_target_at(const manager* monitors, const QPoint& point)
{
    for (const settings::structures::monitor& m : monitors->monitors()) {
        if (m.geometry.contains(point))
            return m.target();
    }
    return monitors->monitor_by_index(0).target();
}

settings::structures::monitor_target monitor_target_at(const QPoint& point)
{
    return monitor_target_at(manager::instance(), point);
}

} // namespace displays
