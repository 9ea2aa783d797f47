// The camera tree of the side navigation: every server's cameras, by the account's
// groups or by the cameras' own group fields, and what follows the server registry.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VMessages.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "sidenav/VSideNav.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>
#include <QtCore/QVector>
#include <QtGui/QIcon>

#include <algorithm>
#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString camera_icon = QStringLiteral(":svg/sidenav/cameras.svg");
const QString group_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");

MainWindow::group read_group(const QJsonObject& object)
{
    MainWindow::group g;
    g.name = object.value(QStringLiteral("Name")).toString();
    g.id = object.value(QStringLiteral("ID")).toInt();
    g.parent_id = object.value(QStringLiteral("ParentID")).toInt();
    for (const QJsonValue& id : object.value(QStringLiteral("CameraIDList")).toArray())
        g.camera_ids.append(id.toInt());
    return g;
}

// The cameras a group and its subgroups list.
int listed_cameras(const MainWindow::group& g)
{
    int n = g.camera_ids.size();
    for (const MainWindow::group& child : g.children)
        n += listed_cameras(child);
    return n;
}

void sort_records_by_name(sidenav_model::record_list& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const sidenav_model::record& a, const sidenav_model::record& b) { return a.name < b.name; });
}

} // namespace

tag_compound MainWindow::fresh_tag(node_tag type)
{
    for (int draw = 0; draw < max_random_draws; ++draw) {
        const tag_compound tag = tag_compound::make_random(type);
        // Id 0 stands for "none" in several places (an alarm screen of id 0 gets no events).
        if (tag.id != 0 && !nav_model->contains(tag) && batch_tags.find(tag) == batch_tags.end()) {
            batch_tags.insert(tag);
            return tag;
        }
    }
    throw std::invalid_argument(QStringLiteral("No free id for a new element of type %1 after %2 draws")
                                    .arg(int(type))
                                    .arg(max_random_draws)
                                    .toStdString());
}

namespace {

// Groups whose text the debug record of a camera load shows; the rest are counted.
constexpr int logged_groups = 20;

// One icon for every group: the tree tints an icon once, found by its cache key.
const QIcon& shared_group_icon()
{
    static const QIcon icon(group_icon);
    return icon;
}

} // namespace

sidenav_model::record MainWindow::camera_record(const QJsonObject& camera, const QString& server)
{
    sidenav_model::record r;
    r.tag = fresh_tag(node_tag::cameras_element);
    r.name = camera.value(QStringLiteral("Name")).toString();
    // One icon for every camera: the tree tints it once.
    static const QIcon shared_camera_icon(camera_icon);
    r.icon = shared_camera_icon;
    r.data = QVariant::fromValue(
        common::camera::ident(server, uint(camera.value(QStringLiteral("CameraID")).toInt())));
    return r;
}

void MainWindow::load_cameras(bool in_build)
{
    const QString function = QStringLiteral("load_cameras");
    const QList<db::server*> servers = db::servers::instance()->list();
    for (int position = 0; position < servers.size(); ++position) {
        db::server* server = servers.at(position);
        const QJsonArray groups = server->api() ? server->api()->getAccountGroupCameras() : QJsonArray();
        const tag_compound server_tag(node_tag::cameras_server, quint32(position));
        try {
            nav_model->add_camera_server(quint32(position), server->display_name());
        } catch (const std::invalid_argument& e) {
            error(function, QStringLiteral("add_camera_server: %1").arg(QString::fromUtf8(e.what())));
            continue;
        }
        nav_model->setData(nav_model->index_of(server_tag), server->ident(), sidenav_model::data_role);
        server_tags.insert(server->ident(), server_tag);
        const QJsonArray cameras = server->cameras();
        built_without_cameras.removeAll(server->ident());
        if (server->cameras_missing())
            built_without_cameras.append(server->ident());
        try {
            batch_tags.clear();
            const sidenav_model::record_list records = groups.isEmpty()
                                                           ? field_mode_records(cameras, server, in_build)
                                                           : group_mode_records(groups, cameras, server, in_build);
            if (in_build)
                let_events_run();
            nav_model->add_cameras(records, server_tag);
        } catch (const std::invalid_argument& e) {
            error(function, QStringLiteral("add_cameras of %1: %2").arg(server->display_name(), QString::fromUtf8(e.what())));
        }
    }
    batch_tags.clear();
    if (servers.size() == 1)
        sidenav->expandRecursively(proxy_index_of(tag_compound(node_tag::cameras, 0)), 1);
    tell_missing_cameras();
}

void MainWindow::tell_missing_cameras()
{
    for (db::server* server : db::servers::instance()->list()) {
        if (!server->cameras_missing() || told_missing_cameras.contains(server->ident()))
            continue;
        told_missing_cameras.append(server->ident());
        warning(QStringLiteral("tell_missing_cameras"),
                QStringLiteral("Camera list of server \"%1\" is missing").arg(server->display_name()));
        messages->add_message(true, QStringLiteral("Не удалось загрузить список камер сервера «%1»: %2. "
                                                   "Программа будет запрашивать его снова, пока он не придёт.")
                                        .arg(server->display_name(), server->cameras_failure()));
    }
}

void MainWindow::tell_session_refused(const QString& ident)
{
    const db::server* server = db::servers::instance()->find(ident);
    if (!server)
        return;
    messages->add_message(true, QStringLiteral("Сервер «%1» не принимает сеанс работы. Программа входит на сервер заново.")
                                    .arg(server->display_name()));
}

void MainWindow::on_cameras_loaded(const QString& ident)
{
    rebuild_camera_tree(false);
    tell_cameras_loaded(ident);
}

// The build lets events run between its steps, and a check may bring a missing list
// there, after the tree was made without it and before the window listens to the
// registry: the tree is made again once for all such lists.
void MainWindow::catch_up_camera_lists()
{
    QStringList late;
    for (const QString& ident : built_without_cameras) {
        const db::server* server = db::servers::instance()->find(ident);
        if (server && !server->cameras_missing())
            late.append(ident);
    }
    if (late.isEmpty())
        return;
    rebuild_camera_tree(false);
    for (const QString& ident : late)
        tell_cameras_loaded(ident);
}

void MainWindow::tell_cameras_loaded(const QString& ident)
{
    if (!told_missing_cameras.removeAll(ident))
        return;
    if (const db::server* server = db::servers::instance()->find(ident))
        messages->add_message(false, QStringLiteral("Список камер сервера «%1» загружен.").arg(server->display_name()));
}

sidenav_model::record_list MainWindow::group_mode_records(const QJsonArray& groups, const QJsonArray& cameras,
                                                          db::server* server, bool in_build)
{
    // Positions in `cameras`, not copies of its objects: an object is read where a record needs it.
    QHash<int, int> positions;
    positions.reserve(cameras.size());
    QVector<int> ids;
    ids.reserve(cameras.size());
    for (int position = 0; position < cameras.size(); ++position) {
        const int id = cameras.at(position).toObject().value(QStringLiteral("CameraID")).toInt();
        ids.append(id);
        positions.insert(id, position);
    }
    QMap<int, group> group_map;
    QMap<int, QList<int>> parent_child_map;
    QSet<int> grouped;
    QStringList logged;
    for (const QJsonValue& value : groups) {
        if (logged.size() < logged_groups) {
            QString text;
            QDebug(&text) << value;
            logged.append(text);
        }
        const group g = read_group(value.toObject());
        group_map.insert(g.id, g);
        parent_child_map[g.parent_id].append(g.id);
        for (int id : g.camera_ids)
            grouped.insert(id);
    }
    // One record however many groups there are: the first ones, then how many more.
    if (groups.size() > logged_groups)
        logged.append(QStringLiteral("... %1 more groups").arg(groups.size() - logged_groups));
    if (!logged.isEmpty())
        debug_lines(QStringLiteral("load_cameras"), logged);

    QList<group> roots;
    for (int id : parent_child_map.value(0)) {
        if (id == 0) {
            // Its own parent: the top level itself.
            warning(QStringLiteral("build_group_hierarchy"),
                    QStringLiteral("Camera group %1 is already on its path, skipped").arg(id));
            continue;
        }
        group root = group_map.value(id);
        group_path = {0};
        build_group_hierarchy(root, group_map, parent_child_map);
        roots.append(root);
    }
    group_path.clear();
    std::stable_sort(roots.begin(), roots.end(), [](const group& a, const group& b) { return a.name < b.name; });

    sidenav_model::record_list records;
    int since_pass = 0;
    for (const group& root : roots) {
        add_group_to_side_nav(root, cameras, positions, records, server);
        since_pass += listed_cameras(root);
        if (in_build && since_pass >= cameras_per_pass) {
            let_events_run();
            since_pass = 0;
        }
    }

    QList<QJsonObject> ungrouped;
    for (int position = 0; position < ids.size(); ++position) {
        if (!grouped.contains(ids.at(position)))
            ungrouped.append(cameras.at(position).toObject());
    }
    std::stable_sort(ungrouped.begin(), ungrouped.end(), camera_name_less);
    for (const QJsonObject& camera : ungrouped)
        records.append(camera_record(camera, server->ident()));
    return records;
}

void MainWindow::build_group_hierarchy(group& parent_group, const QMap<int, group>& group_map,
                                       const QMap<int, QList<int>>& parent_child_map)
{
    const auto entry = parent_child_map.constFind(parent_group.id);
    if (entry == parent_child_map.constEnd())
        return;
    group_path.append(parent_group.id);
    QList<group> children;
    for (int id : *entry) {
        if (group_path.contains(id)) {
            warning(QStringLiteral("build_group_hierarchy"),
                    QStringLiteral("Camera group %1 is already on its path, skipped").arg(id));
            continue;
        }
        group child = group_map.value(id);
        build_group_hierarchy(child, group_map, parent_child_map);
        children.append(child);
    }
    group_path.removeLast();
    std::stable_sort(children.begin(), children.end(), [](const group& a, const group& b) { return a.name < b.name; });
    parent_group.children = children;
}

void MainWindow::add_group_to_side_nav(const group& g, const QJsonArray& cameras, const QHash<int, int>& positions,
                                       sidenav_model::record_list& rec_list, db::server* const server)
{
    sidenav_model::record element;
    element.tag = fresh_tag(node_tag::cameras_dir);
    element.name = g.name;
    element.icon = shared_group_icon();
    for (const group& child : g.children)
        add_group_to_side_nav(child, cameras, positions, element.children, server);
    sidenav_model::record_list camera_elements;
    for (int id : g.camera_ids) {
        const auto found = positions.constFind(id);
        if (found != positions.constEnd())
            camera_elements.append(camera_record(cameras.at(*found).toObject(), server->ident()));
    }
    sort_records_by_name(camera_elements);
    element.children.append(camera_elements);
    if (!element.children.isEmpty())
        rec_list.append(element);
}

sidenav_model::record_list MainWindow::field_mode_records(const QJsonArray& cameras, db::server* server,
                                                          bool in_build)
{
    QMap<QString, QList<int>> groups;
    QList<int> ungrouped;
    group_cameras_by_account(cameras, groups, ungrouped);
    sidenav_model::record_list records;
    int since_pass = 0;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        since_pass += it.value().size();
        if (in_build && since_pass >= cameras_per_pass) {
            let_events_run();
            since_pass = 0;
        }
        sidenav_model::record element;
        element.tag = fresh_tag(node_tag::cameras_dir);
        element.name = it.key();
        element.icon = shared_group_icon();
        QMap<QString, int> names;
        unique_camera_names(cameras, it.value(), names);
        for (int position : names)
            element.children.append(camera_record(cameras.at(position).toObject(), server->ident()));
        records.append(element);
    }
    QMap<QString, int> names;
    unique_camera_names(cameras, ungrouped, names);
    for (int position : names)
        records.append(camera_record(cameras.at(position).toObject(), server->ident()));
    return records;
}

void MainWindow::group_cameras_by_account(const QJsonArray& cameras, QMap<QString, QList<int>>& groups,
                                          QList<int>& ungrouped)
{
    for (int position = 0; position < cameras.size(); ++position) {
        const QJsonObject camera = cameras.at(position).toObject();
        if (camera.contains(QStringLiteral("AccountGroups"))) {
            for (const QJsonValue& value : camera.value(QStringLiteral("AccountGroups")).toArray()) {
                const QJsonObject account_group = value.toObject();
                if (value.isObject() && account_group.contains(QStringLiteral("Name")))
                    groups[account_group.value(QStringLiteral("Name")).toString()].append(position);
            }
            continue;
        }
        const QString name = camera.value(QStringLiteral("AccountObjectName")).toString();
        if (name.isEmpty())
            ungrouped.append(position);
        else
            groups[name].append(position);
    }
}

void MainWindow::unique_camera_names(const QJsonArray& cameras, const QList<int>& positions,
                                     QMap<QString, int>& names)
{
    for (int position : positions) {
        QString key = cameras.at(position).toObject().value(QStringLiteral("Name")).toString();
        while (names.contains(key))
            key.append(QLatin1Char(' '));
        names.insert(key, position);
    }
}

bool MainWindow::camera_name_less(const QJsonObject& a, const QJsonObject& b)
{
    return a.value(QStringLiteral("Name")).toString() < b.value(QStringLiteral("Name")).toString();
}

common::camera::group MainWindow::screens_camera_groups() const
{
    common::camera::group root;
    sidenav_model::record_list records;
    try {
        records = nav_model->cameras_of(tag_compound(node_tag::cameras_server, 0), true);
    } catch (const std::invalid_argument&) {
        return root;
    }
    const std::function<void(common::camera::group&, const sidenav_model::record_list&, int)> walk =
        [&walk](common::camera::group& parent, const sidenav_model::record_list& level_records, int level) {
            for (const sidenav_model::record& r : level_records) {
                if (r.tag.type == node_tag::cameras_dir) {
                    common::camera::group g;
                    g.id = int(r.tag.id);
                    g.level = level;
                    g.name = r.name;
                    walk(g, r.children, level + 1);
                    parent.groups.append(g);
                } else {
                    parent.cameras.append(r.data.canConvert<common::camera::ident>()
                                              ? r.data.value<common::camera::ident>()
                                              : common::camera::ident());
                }
            }
        };
    walk(root, records, 0);
    return root;
}

void MainWindow::on_server_added(const QString&)
{
    rebuild_camera_tree(false);
}

void MainWindow::on_server_removed(const QString&)
{
    rebuild_camera_tree(true);
}

void MainWindow::rebuild_camera_tree(bool removal)
{
    if (removal)
        grid->reset_players_without_server();
    updateViews();
    nav_model->clear_cameras();
    server_tags.clear();
    load_cameras();
}

void MainWindow::on_server_name_changed(const QString& ident)
{
    const db::server* server = db::servers::instance()->find(ident);
    if (!server || !server_tags.contains(ident))
        return;
    nav_model->rename(server_tags.value(ident), server->display_name());
}

void MainWindow::on_cameras_availability_changed(const common::camera::ident_list& all,
                                                 const common::camera::ident_list& available,
                                                 const common::camera::ident_list& unavailable)
{
    nav_model->mark_unavailable_cameras(all);
    // The main grid, then the floating grids of views and maps.
    QList<VGridView*> grids{grid->grid()};
    for (VGrid* floating : floating_view_grids())
        grids.append(floating->grid());
    for (VGridView* view : grids) {
        for (const common::camera::ident& camera : available) {
            if (view->has_camera(camera))
                view->reopen_camera(camera, false);
        }
        for (const common::camera::ident& camera : unavailable) {
            if (view->has_camera(camera))
                view->reopen_camera(camera, true);
        }
    }
}

void MainWindow::updateViews()
{
    const QStringList connected = db::servers::instance()->idents();
    update_view_node(nav_model->common_views_index(), connected);
    update_view_node(nav_model->private_views_index(), connected);
}

void MainWindow::update_view_node(const QModelIndex& index, const QStringList& connected)
{
    if (!index.isValid())
        return;
    common::view view = index.data(sidenav_model::data_role).value<common::view>();
    if (view.view_type == 0) {
        for (int row = 0; row < nav_model->rowCount(index); ++row)
            update_view_node(nav_model->index(row, 0, index), connected);
        return;
    }
    if (view.view_type != 1)
        return;
    for (common::view::cell& cell : view.cells) {
        if (!cell.key.server.isEmpty() && !connected.contains(cell.key.server))
            cell = common::view::cell();
    }
    nav_model->setData(index, QVariant::fromValue(view), sidenav_model::data_role);
}
