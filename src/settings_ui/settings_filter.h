// The filter the settings window's tree shows: hides the listed pages, or shows only
// them; a row also shows while a row below it does.
#pragma once

#include "settings_ui/page_ident.h"

#include <QtCore/QList>
#include <QtCore/QSortFilterProxyModel>

namespace models::filters {

class settings_filter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Hiding nothing, recursive filtering on.
    explicit settings_filter(QObject* parent = nullptr);

    // Shows every row again.
    void show_all();
    // Adds the pages to the hidden ones; after show_only the shown list is forgotten first.
    void hide_pages(const QList<::settings::ui::page_ident>& pages);
    // Adds the pages to the only ones shown; after hide_pages the hidden list is
    // forgotten first.
    void show_only(const QList<::settings::ui::page_ident>& pages);

    bool hiding() const { return hiding_mode; }
    QList<::settings::ui::page_ident> pages() const { return listed; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    void add(const QList<::settings::ui::page_ident>& pages);

    bool hiding_mode = true;
    QList<::settings::ui::page_ident> listed;
};

} // namespace models::filters
