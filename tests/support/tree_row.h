// The main window's side tree as tests and benches look rows up in it: by the row's
// name and node type.
#pragma once

#include "sidenav/sidenav_model.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QString>

#include <functional>

namespace testsupport {

// The first row of the model, depth first, with this name and node type (the tag of
// sidenav_model::tag_role); invalid when there is none. Only the rows the model has
// fetched are walked.
inline QModelIndex tree_row(const QAbstractItemModel& model, const QString& name, sidenav_model::node_tag type)
{
    QModelIndex found;
    const std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int r = 0; r < model.rowCount(parent) && !found.isValid(); ++r) {
            const QModelIndex child = model.index(r, 0, parent);
            if (child.data().toString() == name
                && child.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>().type == type)
                found = child;
            else
                find(child);
        }
    };
    find(QModelIndex());
    return found;
}

} // namespace testsupport
