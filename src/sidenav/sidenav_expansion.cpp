#include "sidenav/sidenav_expansion.h"

#include "core/utils/clock.h"

#include <QtCore/QAbstractItemModel>
#include <QtWidgets/QTreeView>

sidenav_expansion::sidenav_expansion(QTreeView* view, utils::clock* clock)
    : QObject(view)
    , view(view)
    , clock(utils::clock::or_system(clock))
{
}

void sidenav_expansion::start()
{
    cancel();
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int row = model->rowCount() - 1; row >= 0; --row)
        pending.append(QPersistentModelIndex(model->index(row, 0)));
    expand_part();
}

void sidenav_expansion::cancel()
{
    ++generation;
    pending.clear();
}

void sidenav_expansion::expand_part()
{
    const QAbstractItemModel* model = view->model();
    int shown = 0;
    while (!pending.isEmpty() && shown < rows_per_pass) {
        const QModelIndex index = pending.takeLast();
        // A row the model dropped meanwhile, or one of another model.
        if (!index.isValid() || index.model() != model)
            continue;
        const int rows = model->rowCount(index);
        if (rows == 0)
            continue;
        view->expand(index);
        shown += rows;
        for (int row = rows - 1; row >= 0; --row) {
            const QModelIndex child = model->index(row, 0, index);
            if (model->hasChildren(child))
                pending.append(QPersistentModelIndex(child));
        }
    }
    schedule();
}

void sidenav_expansion::schedule()
{
    if (pending.isEmpty())
        return;
    const quint64 walk = generation;
    clock->single_shot(0, this, [this, walk] {
        if (walk == generation)
            expand_part();
    });
}
