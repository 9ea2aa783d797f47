// The event-stream inspector's kind filter: every row, or only rows of one kind.
#pragma once

#include <QtCore/QSortFilterProxyModel>

class VEventsDebugModelFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit VEventsDebugModelFilter(QObject* parent = nullptr);

    // 0 shows every row, otherwise rows of that kind only.
    uint type = 0;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
};
