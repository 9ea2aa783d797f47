#include "grid/zones_model.h"

#include "settings/manager.h"

#include <algorithm>

namespace models {

namespace {

struct state_row {
    const char* key;
    const char* icon;
    const char* action;
    const char* text;
};

// Indexed by api::guard_zone::zone_state.
const state_row state_rows[] = {
    {"unknown", ":svg/zone_unknown.svg", "Нет информации", "Нет информации"},
    {"alert", ":svg/zone_alert.svg", "ТРЕВОГА", "Тревога"},
    {"armed", ":svg/zone_armed.svg", "Снять с охраны", "На охране"},
    {"disarmed", ":svg/zone_disarmed.svg", "Поставить на охрану", "Снято с охраны"},
    {"fault", ":svg/zone_fault.svg", "Неисправность", "Неисправность"},
};

const state_row* row_of(int state)
{
    if (state < 0 || state >= int(std::size(state_rows)))
        return nullptr;
    return &state_rows[state];
}

QList<uint> plan_ids(const api::guard_zone& zone)
{
    QList<uint> ids;
    for (int id : zone.schema_ids)
        ids.append(uint(id));
    return ids;
}

} // namespace

QString zones::state_key(int state)
{
    const state_row* row = row_of(state);
    return row ? QString::fromUtf8(row->key) : QString();
}

QIcon zones::state_icon(int state)
{
    const state_row* row = row_of(state);
    return row ? QIcon(QString::fromUtf8(row->icon)) : QIcon();
}

QString zones::action_text(int state)
{
    const state_row* row = row_of(state);
    return row ? QString::fromUtf8(row->action) : QString();
}

QString zones::state_text(int state)
{
    const state_row* row = row_of(state);
    return row ? QString::fromUtf8(row->text) : QString();
}

zones::zones(QObject* parent)
    : QAbstractItemModel(parent)
    , extended_debug(settings::manager::instance()->extended_debug())
{
    settings::manager::instance()->subscribe(this);
}

QModelIndex zones::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= zone_list.size() || column < 0 || column >= column_count)
        return {};
    return createIndex(row, column);
}

QModelIndex zones::parent(const QModelIndex&) const
{
    return {};
}

int zones::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : zone_list.size();
}

int zones::columnCount(const QModelIndex&) const
{
    return column_count;
}

QVariant zones::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= zone_list.size())
        return {};
    const api::guard_zone& zone = zone_list.at(index.row());
    if (role == zone_id_role)
        return uint(zone.id);
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole)
            return QStringLiteral("Зона: %1").arg(zone.name);
        if (role == details_role)
            return extended_debug ? QStringLiteral("ID %1, %2").arg(zone.id).arg(state_text(zone.state).toLower())
                                  : QString();
        break;
    case 1:
        if (role == data_role)
            return QVariant::fromValue(plan_ids(zone));
        break;
    case 2:
        if (role == Qt::DecorationRole)
            return state_icon(zone.state);
        if (role == Qt::ToolTipRole)
            return state_text(zone.state);
        break;
    case 3:
        if (role == Qt::DisplayRole)
            return action_text(zone.state);
        if (role == data_role)
            return state_key(zone.state);
        break;
    default:
        break;
    }
    return {};
}

void zones::set_zones(const QList<api::guard_zone>& list)
{
    beginResetModel();
    zone_list = list;
    endResetModel();
}

bool zones::has_alert() const
{
    return std::any_of(zone_list.begin(), zone_list.end(),
                       [](const api::guard_zone& z) { return z.state == api::guard_zone::alert; });
}

bool zones::has_fault() const
{
    return std::any_of(zone_list.begin(), zone_list.end(),
                       [](const api::guard_zone& z) { return z.state == api::guard_zone::fault; });
}

const api::guard_zone* zones::find(uint id) const
{
    for (const api::guard_zone& zone : zone_list)
        if (uint(zone.id) == id)
            return &zone;
    return nullptr;
}

int zones::state_of(uint id) const
{
    const api::guard_zone* zone = find(id);
    return zone ? zone->state : api::guard_zone::unknown;
}

QList<uint> zones::schema_ids_of(uint id) const
{
    const api::guard_zone* zone = find(id);
    return zone ? plan_ids(*zone) : QList<uint>();
}

void zones::settings_updated(settings::notify event)
{
    if (event != settings::notify::extended_debug)
        return;
    const bool now = settings::manager::instance()->extended_debug();
    if (now == extended_debug)
        return;
    extended_debug = now;
    if (!zone_list.isEmpty())
        emit dataChanged(index(0, 0), index(zone_list.size() - 1, 0));
}

} // namespace models
