#include "settings/user_settings.h"

#include "common/directory.h"
#include "common/tree_log.h"
#include "common/view.h"
#include "serialization/fields.h"
#include "settings/tag_json.h"

#include <stdexcept>

namespace settings {

namespace {

const QString type_key = QStringLiteral("type");
const QString name_key = QStringLiteral("name");
const QString grid_key = QStringLiteral("grid");
const QString list_key = QStringLiteral("list");
const QString priv_key = QStringLiteral("priv");
const QString pub_key = QStringLiteral("pub");
const QString selected_key = QStringLiteral("selected");
const QString templates_key = QStringLiteral("templates");
const QString unconfirmed_key = QStringLiteral("server_unconfirmed");

// The sections account, cache, common, displays, download, events, logging, screens,
// sip and ui report their differences; the other members do not.
constexpr field_list record_fields{
    section(&user_settings::account),
    field("alarm_monitors", &user_settings::alarm_monitors, not_diffed),
    section(&user_settings::cache),
    field("cameras", &user_settings::cameras, not_diffed),
    section(&user_settings::common),
    section(&user_settings::displays),
    section(&user_settings::download),
    section(&user_settings::events),
    section(&user_settings::logging),
    section(&user_settings::maps, not_diffed),
    field("name", &user_settings::name, or_zero, not_diffed),
    section(&user_settings::screens),
    field("servers", &user_settings::servers, not_diffed),
    section(&user_settings::sip),
    section(&user_settings::talk, not_diffed),
    section(&user_settings::ui),
    section(&user_settings::views, not_diffed),
};

// A whole JSON number in the 32-bit range; 0 for anything else.
int int_or_zero(const QJsonValue& value)
{
    int result = 0;
    read_field(QJsonObject{{type_key, value}}, type_key, result);
    return result;
}

common::element_ptr make_element(int kind)
{
    switch (kind) {
    case common::element::directory_kind: return std::make_shared<common::directory>();
    case common::element::view_kind: return std::make_shared<common::view>();
    default: return nullptr;
    }
}

QJsonArray write_elements(const QList<common::element_ptr>& list)
{
    QJsonArray array;
    for (const common::element_ptr& element : list)
        array.append(element->write());
    return array;
}

} // namespace

// maps_

void user_settings::maps_::read(const QJsonObject& object)
{
    const QJsonValue value = object.value(list_key);
    if (value.isArray())
        load_list(value.toArray());
}

QJsonObject user_settings::maps_::write() const
{
    return {{list_key, write_elements(list)}};
}

QString user_settings::maps_::key() const
{
    return QStringLiteral("maps");
}

void user_settings::maps_::load_list(const QJsonArray& array)
{
    list.clear();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        const common::element_ptr element = make_element(int_or_zero(object.value(type_key)));
        if (!element)
            continue;
        element->read(object);
        list.append(element);
    }
}

// views_::view_template

void user_settings::views_::view_template::read(const QJsonObject& object)
{
    read_field_or_zero(object, name_key, name);
    grid.read(object.value(grid_key).toObject());
}

QJsonObject user_settings::views_::view_template::write() const
{
    return {{grid_key, grid.write()}, {name_key, name}};
}

// views_

void user_settings::views_::read(const QJsonObject& object)
{
    const QJsonValue priv_value = object.value(priv_key);
    if (priv_value.isArray())
        load_views(priv_value.toArray(), priv);
    const QJsonValue pub_value = object.value(pub_key);
    if (pub_value.isArray())
        load_views(pub_value.toArray(), pub);
    const QJsonValue templates_value = object.value(templates_key);
    if (templates_value.isArray()) {
        templates.clear();
        const QJsonArray array = templates_value.toArray();
        for (const QJsonValue& value : array) {
            view_template t;
            t.read(value.toObject());
            if (!t.name.isEmpty())
                templates.append(t);
        }
    }
    const QJsonValue selected_value = object.value(selected_key);
    if (selected_value.isObject())
        selected = tag_from_json(selected_value.toObject());
    const QJsonValue mark = object.value(unconfirmed_key);
    if (mark.isBool())
        server_unconfirmed = mark.toBool();
}

QJsonObject user_settings::views_::write() const
{
    QJsonObject object{{priv_key, write_elements(priv)},
                       {pub_key, write_elements(pub)},
                       {selected_key, tag_to_json(selected)},
                       {templates_key, write_list(templates)}};
    if (server_unconfirmed)
        object.insert(unconfirmed_key, true);
    return object;
}

QString user_settings::views_::key() const
{
    return QStringLiteral("views");
}

QStringList user_settings::views_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const views_&>(other);
    QStringList entries;
    diff_field(entries, selected_key, selected, o.selected);
    return prefixed(entries, path);
}

void user_settings::views_::set_list(int which, const sidenav_tags::record_list& records)
{
    if (which == 0)
        return;
    QList<common::element_ptr>& target = which == 1 ? pub : priv;
    target.clear();
    for (const sidenav_tags::record& record : records)
        target.append(element_from_record(record));
}

void user_settings::views_::load_views(const QJsonArray& array, QList<common::element_ptr>& target)
{
    target.clear();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        if (!object.contains(type_key)) {
            common::log_view_tree(logs::message_level::error, QStringLiteral("load_views"),
                                  QStringLiteral("Missing \"type\" from view record"));
            continue;
        }
        const QJsonValue type = object.value(type_key);
        common::element_ptr element;
        if (type.isString()) {
            const QString text = type.toString();
            if (text == QLatin1String("view"))
                element = make_element(common::element::view_kind);
            else if (text == QLatin1String("group"))
                element = make_element(common::element::directory_kind);
        } else {
            element = make_element(int_or_zero(type));
        }
        if (!element)
            continue;
        element->read(object);
        target.append(element);
    }
}

common::element_ptr user_settings::views_::element_from_record(const sidenav_tags::record& record)
{
    using node = sidenav_tags::node_tag;
    return record_element(record, {node::common_views_dir, node::private_views_dir},
                          {node::common_views_element, node::private_views_element});
}

common::element_ptr record_element(const sidenav_tags::record& record,
                                   const QList<sidenav_tags::node_tag>& folder_types,
                                   const QList<sidenav_tags::node_tag>& view_types)
{
    if (folder_types.contains(record.tag.type)) {
        auto folder = std::make_shared<common::directory>();
        folder->type = common::element::directory_kind;
        folder->name = record.name;
        for (const sidenav_tags::record& child : record.children)
            folder->children.append(record_element(child, folder_types, view_types));
        return folder;
    }
    if (view_types.contains(record.tag.type)) {
        auto view = std::make_shared<common::view>(record.data.value<common::view>());
        view->id = static_cast<int>(record.tag.id);
        view->type = common::element::view_kind;
        return view;
    }
    throw std::invalid_argument(QStringLiteral("Invalid element type for %1").arg(record.tag.to_string()).toStdString());
}

// user_settings

void user_settings::read(const QJsonObject& object)
{
    record_fields.read(object, *this);
}

QJsonObject user_settings::write() const
{
    return record_fields.write(*this);
}

QStringList user_settings::diff(const serializable& other, const QString& path) const
{
    return prefixed(record_fields.diff(*this, static_cast<const user_settings&>(other)), path);
}

int user_settings::alarm_monitor_index(int id) const
{
    for (int i = 0; i < alarm_monitors.size(); ++i) {
        if (alarm_monitors.at(i).id == id)
            return i;
    }
    return -1;
}

user_settings user_settings::deep_copy() const
{
    user_settings copy(*this);
    copy.maps.list = copy_elements(maps.list);
    copy.views.priv = copy_elements(views.priv);
    copy.views.pub = copy_elements(views.pub);
    return copy;
}

quint64 user_settings::view_cells() const
{
    return view_cells(maps.list) + view_cells(views.priv) + view_cells(views.pub);
}

quint64 user_settings::view_cells(const QList<common::element_ptr>& list)
{
    quint64 total = 0;
    for (const common::element_ptr& element : list) {
        if (const auto* folder = dynamic_cast<const common::directory*>(element.get()))
            total += view_cells(folder->children);
        else if (const auto* view = dynamic_cast<const common::view*>(element.get()))
            total += static_cast<quint64>(view->cells.size());
    }
    return total;
}

QList<common::element_ptr> user_settings::copy_elements(const QList<common::element_ptr>& list)
{
    QList<common::element_ptr> copies;
    copies.reserve(list.size());
    for (const common::element_ptr& element : list) {
        if (const auto* folder = dynamic_cast<const common::directory*>(element.get())) {
            auto copy = std::make_shared<common::directory>(*folder);
            copy->children = copy_elements(folder->children);
            copies.append(copy);
        } else if (const auto* view = dynamic_cast<const common::view*>(element.get())) {
            copies.append(std::make_shared<common::view>(*view));
        } else {
            // Null entries stay null; there are no other kinds of element.
            copies.append(element);
        }
    }
    return copies;
}

} // namespace settings
