// The tree model of the settings window's pages: one row per page, a page nested
// under its parent page, with the roles the window's tree delegate paints.
#pragma once

#include "settings_ui/page_ident.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtGui/QIcon>

#include <memory>
#include <vector>

namespace settings {
class manager;
}

namespace models {

class settings_sidenav : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Qt::UserRole: the ident (a QVariant of settings::ui::page_ident).
    static constexpr int ident_role = Qt::UserRole;
    // The row's depth: 0 at the top level.
    static constexpr int depth_role = Qt::UserRole + 1;
    // "ID %1" while ids are shown, else an empty text.
    static constexpr int details_role = Qt::UserRole + 2;
    static constexpr int row_height = 48;

    struct page_node {
        ::settings::ui::page_ident ident = ::settings::ui::page_ident::none;
        QIcon icon;
        QString title;
        page_node* parent = nullptr;
        bool enabled = true;
        QString hint;
        QList<page_node*> children;
        int depth = 0;
    };

    // show_ids from the manager's extended-debug flag (nullptr: the program's manager).
    explicit settings_sidenav(QObject* parent = nullptr, ::settings::manager* source = nullptr);
    ~settings_sidenav() override;

    // Appends a row at the end of the top level (parent 0) or of the parent's
    // children; nothing when the parent is not in the model. A later row of the
    // same ident is the one index_of and the setters reach.
    void add_page(::settings::ui::page_ident ident, const QString& title, const QIcon& icon,
                  ::settings::ui::page_ident parent);
    // Invalid for 0 and for an ident not in the model.
    QModelIndex index_of(::settings::ui::page_ident ident) const;
    // The idents directly under the parent in row order (the top level for 0); empty
    // for an ident not in the model.
    QList<::settings::ui::page_ident> child_pages(::settings::ui::page_ident parent) const;

    void set_page_enabled(::settings::ui::page_ident ident, bool enabled);
    void set_page_hint(::settings::ui::page_ident ident, const QString& hint);
    void set_show_ids(bool show);
    bool show_ids() const { return ids_shown; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The node's row among its siblings (or the top-level rows).
    int row_of(const page_node* node) const;
    QModelIndex index_of_node(page_node* node, int column = 0) const;

    bool ids_shown = false;
    QMap<::settings::ui::page_ident, page_node*> nodes;
    QList<page_node*> top_level;
    std::vector<std::unique_ptr<page_node>> owned;
};

} // namespace models
