#include "settings_ui/settings_filter.h"

namespace models::filters {

settings_filter::settings_filter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setRecursiveFilteringEnabled(true);
}

void settings_filter::show_all()
{
    hiding_mode = true;
    listed.clear();
    invalidateFilter();
}

void settings_filter::hide_pages(const QList<::settings::ui::page_ident>& pages)
{
    if (!hiding_mode) {
        listed.clear();
        hiding_mode = true;
    }
    add(pages);
}

void settings_filter::show_only(const QList<::settings::ui::page_ident>& pages)
{
    if (hiding_mode) {
        listed.clear();
        hiding_mode = false;
    }
    add(pages);
}

void settings_filter::add(const QList<::settings::ui::page_ident>& pages)
{
    for (const ::settings::ui::page_ident page : pages) {
        if (!listed.contains(page))
            listed << page;
    }
    invalidateFilter();
}

bool settings_filter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    const QModelIndex at = sourceModel()->index(source_row, 0, source_parent);
    const auto ident = static_cast<::settings::ui::page_ident>(at.data(Qt::UserRole).toInt());
    const bool is_listed = listed.contains(ident);
    return hiding_mode ? !is_listed : is_listed;
}

} // namespace models::filters
