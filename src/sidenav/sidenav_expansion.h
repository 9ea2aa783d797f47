// Expands every row of a tree view in parts, one part per pass of the event loop.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPersistentModelIndex>

class QTreeView;

namespace utils {
class clock;
}

// Walks the view's model from the top, depth first, and expands each row that has
// children, so that the rows come into view in the order they are drawn: the first
// screen at once, the rest within the next passes. A search over tens of thousands
// of cameras expands thousands of groups: at once that would hold the GUI thread
// for the whole tree. GUI thread only.
class sidenav_expansion : public QObject
{
    Q_OBJECT

public:
    // Child rows brought into view in one pass.
    static constexpr int rows_per_pass = 2000;

    // clock: the passes' timer (nullptr: the system clock).
    explicit sidenav_expansion(QTreeView* view, utils::clock* clock = nullptr);

    // From the top again: one part now, the rest in later passes. Rows the model
    // gains meanwhile are expanded when the walk reaches them.
    void start();
    // Stops the walk; what is expanded stays.
    void cancel();
    bool running() const { return !pending.isEmpty(); }

private:
    void expand_part();
    void schedule();

    QTreeView* view;
    utils::clock* clock;
    // Rows left to visit, the next one last.
    QList<QPersistentModelIndex> pending;
    // Tells the passes of an earlier walk (cancelled or restarted) from the current.
    quint64 generation = 0;
};
