#include "displays/content_menu.h"

#include "api/client.h"
#include "api/user_info.h"
#include "common/directory.h"
#include "common/view.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/reports_provider.h"
#include "settings/manager.h"
#include "settings/structures/constants.h"
#include "settings/user_settings.h"

#include <QtWidgets/QMenu>

namespace displays {

namespace {

using settings::structures::content_spec;

settings::manager* settings_of(const content_sources& sources)
{
    return sources.settings ? sources.settings : settings::manager::instance();
}

db::servers* servers_of(const content_sources& sources)
{
    return sources.servers ? sources.servers : db::servers::instance();
}

api::user_info user_info_of(const db::server* server)
{
    const api::client* client = server ? server->api() : nullptr;
    return client ? client->getUserInfo() : api::user_info();
}

void add_action(QMenu* menu, const QString& title, const content_spec& content, const content_callback& chosen)
{
    QAction* action = menu->addAction(title);
    QObject::connect(action, &QAction::triggered, menu, [chosen, content] {
        if (chosen)
            chosen(content);
    });
}

// The entries added to this menu, folders counted only when something is under them.
int add_view_tree(QMenu* menu, const QList<common::element_ptr>& elements, int view_type, const QString& type,
                  const QString& scope, const content_callback& chosen)
{
    int added = 0;
    for (const common::element_ptr& element : elements) {
        if (auto* folder = dynamic_cast<const common::directory*>(element.get())) {
            auto* sub = new QMenu(folder->name, menu);
            if (add_view_tree(sub, folder->children, view_type, type, scope, chosen) > 0) {
                menu->addMenu(sub);
                ++added;
            } else {
                delete sub;
            }
        } else if (auto* view = dynamic_cast<const common::view*>(element.get())) {
            if (view->view_type != view_type)
                continue;
            add_action(menu, view->name, content_spec(type, view->id, scope), chosen);
            ++added;
        }
    }
    return added;
}

const common::view* find_view_element(const QList<common::element_ptr>& elements, int view_type, qint32 id)
{
    for (const common::element_ptr& element : elements) {
        if (auto* folder = dynamic_cast<const common::directory*>(element.get())) {
            if (const common::view* found = find_view_element(folder->children, view_type, id))
                return found;
        } else if (auto* view = dynamic_cast<const common::view*>(element.get())) {
            if (view->view_type == view_type && view->id == id)
                return view;
        }
    }
    return nullptr;
}

QString view_element_name(const common::view* view)
{
    return view ? view->name : QString();
}

} // namespace

content_menu_options content_menu_options::all()
{
    return content_menu_options{true, true, true, true, true, true, true, true, true, true, true};
}

QMenu* build_content_menu(QWidget* parent, const content_menu_options& options, content_callback chosen,
                          const content_sources& sources)
{
    const settings::user_settings user = settings_of(sources)->user_settings().deep_copy();
    const QList<db::server*> servers = servers_of(sources)->list();
    auto* menu = new QMenu(parent);
    namespace kind = settings::structures::content_kind;
    if (options.main_window)
        add_action(menu, QStringLiteral("Главное окно"), content_spec(kind::main_window, 0), chosen);
    if (options.monitoring)
        add_action(menu, QStringLiteral("Мониторинг"), content_spec(kind::monitoring, 0), chosen);
    if (options.events)
        add_action(menu, QStringLiteral("События"), content_spec(kind::events, 0), chosen);
    if (options.zones) {
        QList<db::server*> guarded;
        for (db::server* server : servers) {
            if (user_info_of(server).guard_user)
                guarded << server;
        }
        const QString title = QStringLiteral("Управление зонами");
        if (guarded.size() == 1) {
            add_action(menu, title, content_spec(kind::guard_monitor, 0, guarded.first()->ident()), chosen);
        } else if (guarded.size() > 1) {
            QMenu* sub = menu->addMenu(title);
            for (db::server* server : guarded)
                add_action(sub, server->display_name(), content_spec(kind::guard_monitor, 0, server->ident()), chosen);
        }
    }
    if (options.alarm_monitors && !user.alarm_monitors.isEmpty()) {
        QMenu* sub = menu->addMenu(QStringLiteral("ТЭ"));
        for (const common::alarm_monitor& monitor : user.alarm_monitors)
            add_action(sub, monitor.name, content_spec(kind::alarm_monitor, monitor.id), chosen);
    }
    if (options.reports) {
        const report_list listed = reports();
        if (!listed.isEmpty()) {
            QMenu* sub = menu->addMenu(QStringLiteral("Отчёт"));
            for (const auto& report : listed)
                add_action(sub, report.first, content_spec(kind::report, 0, report.second), chosen);
        }
    }
    if (options.views) {
        auto* views = new QMenu(QStringLiteral("Вид"), menu);
        int added = 0;
        auto* shared = new QMenu(QStringLiteral("Общие"), views);
        const int shared_count = add_view_tree(shared, user.views.pub, 1, kind::view, QStringLiteral("common"), chosen);
        if (shared_count > 0)
            views->addMenu(shared);
        else
            delete shared;
        added += shared_count;
        if (options.private_views) {
            auto* own = new QMenu(QStringLiteral("Частные"), views);
            const int own_count = add_view_tree(own, user.views.priv, 1, kind::view, QStringLiteral("private"), chosen);
            if (own_count > 0)
                views->addMenu(own);
            else
                delete own;
            added += own_count;
        }
        if (added > 0)
            menu->addMenu(views);
        else
            delete views;
    }
    if (options.maps) {
        auto* maps = new QMenu(QStringLiteral("Карта"), menu);
        if (add_view_tree(maps, user.maps.list, 2, kind::map, QString(), chosen) > 0)
            menu->addMenu(maps);
        else
            delete maps;
    }
    if (options.plans) {
        auto* plans = new QMenu(QStringLiteral("План"), menu);
        for (db::server* server : servers) {
            for (const common::schema& plan : user_info_of(server).schemas)
                add_action(plans, plan.name, content_spec(kind::plan, plan.id, server->ident()), chosen);
        }
        if (!plans->actions().isEmpty())
            menu->addMenu(plans);
        else
            delete plans;
    }
    if (options.unassigned) {
        menu->addSeparator();
        add_action(menu, QStringLiteral("Не задано"), content_spec(kind::empty, 0), chosen);
    }
    return menu;
}

QString describe_content(const content_spec& content, const content_sources& sources)
{
    namespace kind = settings::structures::content_kind;
    const QString& type = content.type;
    const qint32 id = qint32(content.ref_id);
    if (type == kind::main_window)
        return QStringLiteral("Главное окно");
    if (type == kind::monitoring)
        return QStringLiteral("Мониторинг");
    if (type == kind::events)
        return QStringLiteral("События");
    if (type == kind::alarm_monitor) {
        for (const common::alarm_monitor& monitor : settings_of(sources)->user_settings().alarm_monitors) {
            if (monitor.id == id)
                return QStringLiteral("ТЭ: %1").arg(monitor.name);
        }
        return QStringLiteral("ТЭ: удалён");
    }
    if (type == kind::guard_monitor) {
        if (const db::server* server = servers_of(sources)->find(content.sub_scope))
            return QStringLiteral("Управление зонами: %1").arg(server->display_name());
        return QStringLiteral("Управление зонами: сервер недоступен");
    }
    if (type == kind::report) {
        const report_list listed = reports();
        for (const auto& report : listed) {
            if (report.second == content.sub_scope)
                return QStringLiteral("Отчёт: %1").arg(report.first);
        }
        return listed.isEmpty() ? QStringLiteral("Отчёт") : QStringLiteral("Отчёт: удалён");
    }
    if (type == kind::view) {
        const settings::user_settings& user = settings_of(sources)->user_settings();
        const auto& tree = content.sub_scope == QLatin1String("common") ? user.views.pub : user.views.priv;
        const QString name = view_element_name(find_view_element(tree, 1, id));
        return name.isEmpty() ? QStringLiteral("Вид: удалён") : QStringLiteral("Вид: %1").arg(name);
    }
    if (type == kind::map) {
        const QString name = view_element_name(find_view_element(settings_of(sources)->user_settings().maps.list, 2, id));
        return name.isEmpty() ? QStringLiteral("Карта: удалена") : QStringLiteral("Карта: %1").arg(name);
    }
    if (type == kind::plan) {
        const db::server* server = servers_of(sources)->find(content.sub_scope);
        if (!server)
            return QStringLiteral("План: сервер недоступен");
        for (const common::schema& plan : user_info_of(server).schemas) {
            if (plan.id == id)
                return QStringLiteral("План: %1").arg(plan.name);
        }
        return QStringLiteral("План: удалён");
    }
    return QStringLiteral("Не задано");
}

} // namespace displays
