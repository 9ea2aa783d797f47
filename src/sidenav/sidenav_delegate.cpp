#include "sidenav/sidenav_delegate.h"

#include "db/caller/defaults.h"
#include "api/client.h"
#include "api/user_info.h"
#include "common/application.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace delegates {

namespace {

using node_tag = sidenav_model::node_tag;

// Whether the server named by the element's data offers its settings page.
bool server_has_settings(const QModelIndex& source)
{
    db::server* server = db::servers::instance()->find(source.data(sidenav_model::data_role).toString());
    return server && server->api() && !server->api()->getUserInfo().server_settings_url.isEmpty();
}

} // namespace

sidenav::sidenav(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QModelIndex sidenav::source_index(const QModelIndex& index)
{
    if (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model()))
        return proxy->mapToSource(index);
    return index;
}

int sidenav::depth(const QModelIndex& index)
{
    int level = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++level;
    return level;
}

VSideNav::btn_type sidenav::button_type(const QModelIndex& index) const
{
    const QModelIndex source = source_index(index);
    if (!source.isValid())
        return VSideNav::none;
    const bool edit_mode = common::application::instance()->edit_mode();
    const auto tag = source.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>();
    switch (tag.type) {
    case node_tag::alarm_monitor:
        return VSideNav::edit_alarm_monitor;
    case node_tag::common_views:
        if (!api::default_is_account_user_admin())
            return VSideNav::none;
        return edit_mode ? VSideNav::add_view : VSideNav::views_setup;
    case node_tag::private_views:
        return edit_mode ? VSideNav::add_view : VSideNav::views_setup;
    case node_tag::common_views_dir:
        return edit_mode && api::default_is_account_user_admin() ? VSideNav::add_view : VSideNav::none;
    case node_tag::private_views_dir:
        return edit_mode ? VSideNav::add_view : VSideNav::none;
    case node_tag::common_views_element:
    case node_tag::private_views_element:
        return edit_mode ? VSideNav::edit_view : VSideNav::none;
    case node_tag::cameras:
        return VSideNav::manage_servers;
    case node_tag::cameras_server:
        return settings::manager::instance()->app_settings().local_registrator || server_has_settings(source)
                   ? VSideNav::server_setup
                   : VSideNav::none;
    case node_tag::maps_and_plans:
    case node_tag::maps_and_plans_dir:
        if (!settings::manager::instance()->app_settings().features.maps)
            return VSideNav::none;
        return edit_mode ? VSideNav::add_map : VSideNav::views_setup;
    case node_tag::screens:
        return db::events::manager::instance()->is_sse_allowed() ? VSideNav::add_alarm_monitor : VSideNav::none;
    default:
        return VSideNav::none;
    }
}

bool sidenav::has_button(const QModelIndex& index) const
{
    return button_type(index) != VSideNav::none;
}

QStyleOptionViewItem sidenav::row_option(const QStyleOptionViewItem& option, const QModelIndex& index, bool current,
                                         bool with_content) const
{
    QStyleOptionViewItem out(option);
    initStyleOption(&out, index);
    if (current)
        out.state |= QStyle::State_Selected;
    out.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (!with_content) {
        out.text.clear();
        out.icon = QIcon();
        out.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    }
    return out;
}

void sidenav::paint_panel(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                          bool current, const QRect& rect) const
{
    QStyleOptionViewItem panel = row_option(option, index, current, false);
    panel.rect = rect;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, option.widget);
}

void sidenav::paint_separator(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.parent().isValid() || index.row() == 0)
        return;
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1),
                      QColor(QLatin1String(separator_color)));
}

} // namespace delegates
