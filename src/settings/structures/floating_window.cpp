#include "settings/structures/floating_window.h"

#include "settings/structures/constants.h"

namespace settings::structures {

namespace {

const QString window_geometry_key = QStringLiteral("geometry");
const QString ident_key = QStringLiteral("ident");
const QString window_type_key = QStringLiteral("type");
const QString main_server = QStringLiteral("main");

using node_tag = sidenav_tags::node_tag;

// The node types a "tag:" ident may name.
bool tag_ident_type(node_tag type)
{
    return type == node_tag::alarm_monitor || type == node_tag::common_views_element
        || type == node_tag::private_views_element || type == node_tag::maps_and_plans_map;
}

} // namespace

floating_window::floating_window(int window_type, QString window_ident, settings::geometry window_geometry)
    : geometry(std::move(window_geometry))
    , ident(std::move(window_ident))
    , type(window_type)
{
}

void floating_window::read(const QJsonObject& object)
{
    geometry.read(object.value(window_geometry_key).toObject());
    read_field(object, ident_key, ident);
    const QString name = object.value(window_type_key).toString();
    type = none;
    for (int k = alarm_monitor; k <= view; ++k) {
        if (!name.isEmpty() && name == type_name(k))
            type = k;
    }
}

QJsonObject floating_window::write() const
{
    return {{window_geometry_key, geometry.write()}, {ident_key, ident}, {window_type_key, type_name(type)}};
}

QStringList floating_window::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const floating_window&>(other);
    QStringList entries;
    diff_field(entries, window_geometry_key, geometry, o.geometry);
    diff_field(entries, ident_key, ident, o.ident);
    diff_field(entries, window_type_key, type, o.type);
    return prefixed(entries, path);
}

bool floating_window::operator==(const floating_window& other) const
{
    return geometry == other.geometry && ident == other.ident && type == other.type;
}

QString floating_window::type_name(int value)
{
    switch (value) {
    case alarm_monitor: return content_kind::alarm_monitor;
    case guard_monitor: return content_kind::guard_monitor;
    case events: return content_kind::events;
    case map: return content_kind::map;
    case monitoring: return content_kind::monitoring;
    case plan: return content_kind::plan;
    case report: return content_kind::report;
    case view: return content_kind::view;
    default: return {};
    }
}

QString floating_window::server_ident(const QString& server, const QString& id)
{
    const QString s = server.isEmpty() ? main_server : server;
    if (id.isEmpty())
        return ident_kind::server + QLatin1Char(':') + s;
    return ident_kind::server + QLatin1Char(':') + s + QLatin1Char(':') + id;
}

QString floating_window::tag_ident(const sidenav_tags::tag_compound& tag)
{
    if (!tag_ident_type(tag.type))
        return {};
    return ident_kind::tag + QLatin1Char(':') + sidenav_tags::node_tag_to_string(tag.type) + QLatin1Char(':')
        + QString::number(tag.id);
}

QString floating_window::report_ident(const QString& name)
{
    return ident_kind::report + QLatin1Char(':') + name;
}

QString floating_window::server_of(const QString& text)
{
    return text == main_server ? QString() : text;
}

bool floating_window::ident_is(const QString& kind) const
{
    return ident.startsWith(kind + QLatin1Char(':'));
}

QString floating_window::ident_value() const
{
    const int colon = ident.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : ident.mid(colon + 1);
}

sidenav_tags::tag_compound floating_window::ident_tag() const
{
    if (!ident_is(ident_kind::tag))
        return {};
    const QStringList parts = ident.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return {};
    const node_tag type_of_node = sidenav_tags::node_tag_from_string(parts.at(1));
    if (!tag_ident_type(type_of_node))
        return {};
    bool ok = false;
    const uint id = parts.at(2).toUInt(&ok);
    return sidenav_tags::tag_compound(type_of_node, ok ? id : 0);
}

} // namespace settings::structures
