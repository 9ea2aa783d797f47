// Reports in the tree: the main server's report areas under the events and
// access-control roots, their addresses for the display-profile editor, and the
// element that shows a display-profile assignment.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/structures/assignment.h"
#include "storage/schema.h"

#include <QtCore/QHash>
#include <QtGui/QIcon>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString report_icon = QStringLiteral(":svg/analytics.svg");
const QString group_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");

// One item of a report area as the server gave it.
struct report_item {
    QString id;
    QString parent;
    QString name;
    QString url;
    int parent_position = -1; // -1: top level
    QList<int> children;      // positions, in reply order
};

// "ID" and "ParentID" come as decimal texts, from some servers as numbers.
QString id_text(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(static_cast<qint64>(value.toDouble()));
    return value.toString().trimmed();
}

qint64 id_number(const QString& text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

void MainWindow::load_reports()
{
    const QString function = QStringLiteral("load_reports");
    const db::server* main_server = db::servers::instance()->find(QString());
    const QJsonObject areas =
        main_server && main_server->api() ? main_server->api()->GetUserAreaSettings() : QJsonObject();
    const auto items_of = [&areas](const QString& section) {
        return areas.value(section).toObject().value(QStringLiteral("Items")).toArray();
    };
    for (const QString& section : {QStringLiteral("Analytics"), QStringLiteral("Guard"), QStringLiteral("PACS")}) {
        const QJsonArray items = items_of(section);
        if (items.isEmpty())
            continue;
        try {
            batch_tags.clear();
            const sidenav_model::record_list records = report_records(items, section);
            batch_tags.clear();
            if (section == QLatin1String("PACS")) {
                nav_model->ensure_pacs_root();
                nav_model->add_pacs_reports(records, tag_compound(node_tag::pacs, 0));
            } else {
                nav_model->add_reports(records, tag_compound(node_tag::events, 0));
            }
        } catch (const std::invalid_argument& e) {
            batch_tags.clear();
            error(function, QStringLiteral("%1: %2").arg(section, QString::fromUtf8(e.what())));
        }
    }
}

sidenav_model::record_list MainWindow::report_records(const QJsonArray& items, const QString& section)
{
    const QString function = QStringLiteral("load_reports");
    std::vector<report_item> list;
    const int taken = std::min(int(items.size()), max_report_items);
    if (items.size() > taken)
        warning(function, QStringLiteral("%1: %2 report items, the first %3 taken").arg(section).arg(items.size()).arg(taken));
    list.reserve(size_t(taken));
    QHash<QString, int> by_id; // the first item of each id
    for (int i = 0; i < taken; ++i) {
        const QJsonObject object = items.at(i).toObject();
        report_item item;
        item.id = id_text(object.value(QStringLiteral("ID")));
        item.parent = id_text(object.value(QStringLiteral("ParentID")));
        // Servers that give numbers mark the top level with 0.
        if (item.parent == QLatin1String("0"))
            item.parent.clear();
        item.name = object.value(QStringLiteral("Name")).toString();
        item.url = object.value(QStringLiteral("URL")).toString();
        if (!item.id.isEmpty() && !by_id.contains(item.id))
            by_id.insert(item.id, i);
        list.push_back(item);
    }

    // Parents by "ID" at any depth; a parent that is unknown, a report rather than a
    // group, or one that leads back to the item puts the item on the top level.
    for (int i = 0; i < int(list.size()); ++i) {
        report_item& item = list[size_t(i)];
        if (item.parent.isEmpty())
            continue;
        const int parent = by_id.value(item.parent, -1);
        bool attach = parent >= 0 && parent != i && list[size_t(parent)].url.isEmpty();
        for (int at = parent, steps = 0; attach && at >= 0 && steps <= int(list.size()); ++steps) {
            const QString& up = list[size_t(at)].parent;
            if (up.isEmpty())
                break;
            at = by_id.value(up, -1);
            if (at == i)
                attach = false;
        }
        if (!attach) {
            warning(function, QStringLiteral("%1: report item %2 has no usable parent %3, shown at the top")
                                  .arg(section, item.id, item.parent));
            continue;
        }
        item.parent_position = parent;
        list[size_t(parent)].children.append(i);
    }

    // Children come before their records are built; the items form a forest now.
    std::vector<sidenav_model::record> records(list.size());
    std::vector<int> order; // parents before children
    order.reserve(list.size());
    for (int i = 0; i < int(list.size()); ++i) {
        if (list[size_t(i)].parent_position < 0)
            order.push_back(i);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        for (int child : list[size_t(order[k])].children)
            order.push_back(child);
    }
    for (int i : order) {
        const report_item& item = list[size_t(i)];
        sidenav_model::record& r = records[size_t(i)];
        const bool report = !item.url.isEmpty();
        r.tag = fresh_tag(report ? node_tag::tm_report : node_tag::tm_report_dir);
        r.name = item.name;
        r.icon = QIcon(report ? report_icon : group_icon);
        if (report)
            r.data = item.url;
    }
    for (auto k = order.rbegin(); k != order.rend(); ++k) {
        for (int child : list[size_t(*k)].children)
            records[size_t(*k)].children.append(records[size_t(child)]);
    }

    std::vector<int> top;
    for (int i = 0; i < int(list.size()); ++i) {
        if (list[size_t(i)].parent_position < 0)
            top.push_back(i);
    }
    std::stable_sort(top.begin(), top.end(),
                     [&list](int a, int b) { return id_number(list[size_t(a)].id) < id_number(list[size_t(b)].id); });
    sidenav_model::record_list out;
    for (int i : top)
        out.append(records[size_t(i)]);
    return out;
}

QList<QPair<QString, QString>> MainWindow::report_links() const
{
    QList<QPair<QString, QString>> out;
    for (const QPair<QString, QVariant>& report : nav_model->named_data_of_type(node_tag::tm_report))
        out.append(qMakePair(report.first, report.second.toString()));
    return out;
}

tag_compound MainWindow::find_report_tag(const QString& address) const
{
    return nav_model->find_tag(node_tag::tm_report,
                               [&address](const QString&, const QVariant& data) { return data.toString() != address; });
}

tag_compound MainWindow::tag_for_assignment(const settings::structures::assignment& assignment) const
{
    const QString& type = assignment.content.type;
    const qint64 ref_id = assignment.content.ref_id;
    const QString& scope = assignment.content.sub_scope;
    const auto id = static_cast<quint32>(ref_id);
    if (type == QLatin1String("monitoring"))
        return tag_compound(node_tag::monitoring, 0);
    if (type == QLatin1String("events"))
        return tag_compound(node_tag::journal, 0);
    if (type == QLatin1String("alarm_monitor"))
        return tag_compound(node_tag::alarm_monitor, id);
    if (type == QLatin1String("guard_monitor"))
        return nav_model->find_tag(node_tag::guard_monitor,
                                   [&scope](const QString&, const QVariant& data) { return data.toString() != scope; });
    if (type == QLatin1String("report"))
        return find_report_tag(scope);
    if (type == QLatin1String("view"))
        return tag_compound(scope == QLatin1String("common") ? node_tag::common_views_element
                                                             : node_tag::private_views_element,
                            id);
    if (type == QLatin1String("map"))
        return tag_compound(node_tag::maps_and_plans_map, id);
    if (type == QLatin1String("plan")) {
        return nav_model->find_tag(node_tag::maps_and_plans_plan, [ref_id, &scope](const QString&, const QVariant& data) {
            const common::schema plan = data.value<common::schema>();
            return plan.id != ref_id || plan.server != scope;
        });
    }
    return tag_compound();
}
