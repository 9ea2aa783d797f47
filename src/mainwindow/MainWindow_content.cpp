// Content of the tree's other roots: the common and private views of the user
// settings.
#include "mainwindow/MainWindow.h"

#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"

#include <QtGui/QIcon>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString folder_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");

} // namespace

QString MainWindow::view_grid_icon(const common::view& view)
{
    const QSize size = view.grid_size();
    if (size.width() == size.height() && view.capacity() == view.cell_count()) {
        const auto side = static_cast<int>(std::sqrt(static_cast<double>(view.cell_count())));
        return QStringLiteral(":svg/cam_view/grid%1.svg").arg(std::clamp(side, 1, 8));
    }
    return QStringLiteral(":svg/cam_view/grid_merged.svg");
}

void MainWindow::load_views()
{
    batch_tags.clear();
    add_view_list(settings_source->view_records(1), tag_compound(node_tag::common_views, 0));
    batch_tags.clear();
    add_view_list(settings_source->view_records(2), tag_compound(node_tag::private_views, 0));
    batch_tags.clear();
    if (!nav_model->view_records(0).isEmpty())
        sidenav->collapse(proxy_index_of(tag_compound(node_tag::cameras, 0)));
}

void MainWindow::add_view_list(const sidenav_model::record_list& stored, const tag_compound& root)
{
    const bool common = root.type == node_tag::common_views;
    try {
        const sidenav_model::record_list records = view_tree_records(stored);
        if (common)
            nav_model->add_common_views(records, root);
        else
            nav_model->add_private_views(records, root);
    } catch (const std::invalid_argument& e) {
        error(QStringLiteral("load_views"), QStringLiteral("%1: %2")
                                                .arg(common ? QStringLiteral("add_common_views")
                                                            : QStringLiteral("add_private_views"),
                                                     QString::fromUtf8(e.what())));
    }
}

sidenav_model::record_list MainWindow::view_tree_records(const sidenav_model::record_list& records)
{
    sidenav_model::record_list out;
    for (sidenav_model::record r : records) {
        if (r.tag.is_view_or_map()) {
            const common::view view = r.data.value<common::view>();
            if (view.view_type == 2)
                continue;
            // A tag met twice (a hand-edited file, an import) would make two elements
            // that the tree's index cannot tell apart: the first one stays.
            if (nav_model->contains(r.tag) || batch_tags.count(r.tag)) {
                warning(QStringLiteral("load_views"),
                        QStringLiteral("View %1 \"%2\" is in the tree already, left out").arg(r.tag.to_string(), r.name));
                continue;
            }
            batch_tags.insert(r.tag);
            if (view.view_type == 1)
                r.icon = QIcon(view_grid_icon(view));
        } else {
            if (!r.tag.is_valid() || nav_model->contains(r.tag) || batch_tags.count(r.tag))
                r.tag = fresh_tag(r.tag.type);
            else
                batch_tags.insert(r.tag);
            r.icon = QIcon(folder_icon);
            r.children = view_tree_records(r.children);
        }
        out.append(r);
    }
    return out;
}
