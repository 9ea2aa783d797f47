// The item model of the guard-zone control: one row per zone of a server, four
// columns (name, plans, state icon, action), and the keys, icons and texts of the
// zone states that the zone delegates and the control share.
#pragma once

#include "api/guard_zone.h"
#include "settings/notify.h"
#include "settings/reader.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtGui/QIcon>

namespace models {

class zones : public QAbstractItemModel, public settings::reader
{
    Q_OBJECT

public:
    // Any column: the zone's id (uint).
    static constexpr int zone_id_role = Qt::UserRole;
    // Column 1: the plan ids (QList<uint>); column 3: the state key.
    static constexpr int data_role = Qt::UserRole + 1;
    // Column 0: "ID %1, %2" with extended debugging, else empty.
    static constexpr int details_role = Qt::UserRole + 2;
    static constexpr int column_count = 4;

    // What a state is called and shown as; empty texts and a null icon for a value
    // outside the five states.
    static QString state_key(int state);
    static QIcon state_icon(int state);
    // What the zone's control button offers.
    static QString action_text(int state);
    static QString state_text(int state);

    // Reads the extended-debug flag and follows its changes.
    explicit zones(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void set_zones(const QList<api::guard_zone>& list);
    const QList<api::guard_zone>& list() const { return zone_list; }
    bool has_alert() const;
    bool has_fault() const;
    // The state of the first zone with the id; unknown when there is none.
    int state_of(uint id) const;
    // Its plan ids; empty when there is none.
    QList<uint> schema_ids_of(uint id) const;

public slots:
    void settings_updated(settings::notify event) override;

private:
    const api::guard_zone* find(uint id) const;

    bool extended_debug;
    QList<api::guard_zone> zone_list;
};

} // namespace models
