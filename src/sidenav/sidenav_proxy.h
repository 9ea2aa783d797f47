// The search filter between the side-navigation model and its tree view.
#pragma once

#include "sidenav/sidenav_model.h"

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QSortFilterProxyModel>

// Hides chosen elements with their subtrees whatever the search, and keeps the rest
// by the filter expression, tested against an element's name only. Roots and the
// journal element always stay (unless hidden). The owner sets the source model,
// recursive filtering and the filter expression. GUI thread only.
class sidenav_proxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit sidenav_proxy(QObject* parent = nullptr);

    // Hides or shows the element with its subtree; returns whether it was hidden
    // before. The same state again changes nothing and leaves the filter as it is.
    bool set_hidden(const sidenav_model::tag_compound& tag, bool hidden);
    bool is_hidden(const sidenav_model::tag_compound& tag) const { return m_hidden.contains(tag); }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    QList<sidenav_model::tag_compound> m_hidden;
    // The last filter expression used, kept compiled.
    mutable QRegularExpression m_expression;
};
