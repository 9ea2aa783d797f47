#include "sidenav/sidenav_proxy.h"

#include <QtCore/QRegularExpression>

sidenav_proxy::sidenav_proxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool sidenav_proxy::set_hidden(const sidenav_model::tag_compound& tag, bool hidden)
{
    const bool was_hidden = m_hidden.contains(tag);
    if (was_hidden == hidden)
        return was_hidden;
    if (hidden)
        m_hidden.append(tag);
    else
        m_hidden.removeAll(tag);
    invalidateFilter();
    return was_hidden;
}

bool sidenav_proxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const sidenav_model::node* n = sidenav_model::node_of(source->index(source_row, 0, source_parent));
    if (!n)
        return false;
    // Recursive filtering keeps a row whose descendant is accepted, so a hidden
    // element's descendants are rejected as well: the whole subtree stays hidden.
    for (const sidenav_model::node* up = n; up; up = up->parent) {
        if (m_hidden.contains(up->tag))
            return false;
    }
    if (n->depth == 0 || n->tag.type == sidenav_model::node_tag::journal)
        return true;
    // The filter's expression is compiled once for all rows, not once a row.
    const QRegularExpression current = filterRegularExpression();
    if (current.pattern().isEmpty())
        return true;
    if (current.pattern() != m_expression.pattern() || current.patternOptions() != m_expression.patternOptions())
        m_expression = current;
    return n->name.contains(m_expression);
}
