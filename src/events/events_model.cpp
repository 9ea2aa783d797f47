#include "events/events_model.h"

#include "common/camera/ident.h"
#include "core/utils/text_format.h"

#include <QtGui/QBrush>
#include <QtGui/QColor>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

namespace models {

namespace {
const QColor highlight_color(QStringLiteral("#333436"));
}

events::events(QObject* parent)
    : QAbstractTableModel(parent)
{
    qRegisterMetaType<db::events::ident>("db::events::ident");
    common::camera::register_meta_types();
}

// A flat table: an index has no children, or views and testers would take it for a tree.
int events::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int events::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant events::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral("Дата и время");
    case 1: return QStringLiteral("Камера");
    case 2: return QString();
    case 3: return QStringLiteral("Тип события");
    case 4: return QStringLiteral("Описание");
    case 5: return QString();
    default: return {};
    }
}

QString events::camera_text(const record& row) const
{
    return show_servers ? row.server_name + QStringLiteral(" / ") + row.camera_name : row.camera_name;
}

QVariant events::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size() || index.column() >= column_count)
        return {};
    const record& row = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return time_texts.at(index.row());
        case 1: return camera_text(row);
        case 3: return row.subject_name;
        case 4: return row.description;
        default: return QString();
        }
    case Qt::DecorationRole:
        return index.column() == 2 ? QVariant(row.icon) : QVariant();
    case Qt::BackgroundRole:
        return row.highlighted ? QVariant(QBrush(highlight_color)) : QVariant();
    case value_role:
        switch (index.column()) {
        case 0: return row.time;
        case 1: return row.camera;
        case 2: return QVariant::fromValue<quint64>(row.ident.id);
        default: return {};
        }
    case ident_role: return QVariant::fromValue(row.ident);
    case subject_role: return row.subject;
    case author_role: return row.author;
    default: return {};
    }
}

bool events::add_records(const QList<record>& records, bool skip_existing)
{
    if (!skip_existing) {
        for (const record& item : records) {
            if (by_ident.contains(item.ident))
                return false;
        }
    }
    // One insertion for the whole list: a burst of live rows costs the view and the
    // sort proxy one update, not one per row.
    QList<const record*> fresh;
    fresh.reserve(records.size());
    std::set<db::events::ident> seen;
    for (const record& item : records) {
        if (by_ident.contains(item.ident) || !seen.insert(item.ident).second)
            continue;
        fresh.append(&item);
    }
    if (fresh.isEmpty())
        return true;
    const int first = rows.size();
    beginInsertRows(QModelIndex(), first, first + fresh.size() - 1);
    rows.reserve(first + fresh.size());
    time_texts.reserve(first + fresh.size());
    for (const record* item : qAsConst(fresh)) {
        if (item->highlighted)
            any_highlighted = true;
        if (item->live)
            ++live_count;
        by_ident.insert(item->ident, *item);
        rows.append(*item);
        time_texts.append(utils::date_time_text(item->time, false, true));
        by_server[item->ident.server].append(item->ident);
    }
    endInsertRows();
    return true;
}

void events::clear()
{
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    rows.clear();
    time_texts.clear();
    by_ident.clear();
    by_server.clear();
    any_highlighted = false;
    live_count = 0;
    endRemoveRows();
}

int events::row_of(const db::events::ident& ident) const
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).ident == ident)
            return row;
    }
    return -1;
}

bool events::remove_record(const db::events::ident& ident)
{
    if (!by_ident.contains(ident))
        return false;
    const int row = row_of(ident);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    by_ident.remove(ident);
    if (rows.at(row).live)
        --live_count;
    rows.removeAt(row);
    time_texts.removeAt(row);
    auto server = by_server.find(ident.server);
    if (server != by_server.end()) {
        server->removeOne(ident);
        if (server->isEmpty())
            by_server.erase(server);
    }
    endRemoveRows();
    return true;
}

void events::keep_newest(int count, bool live_only)
{
    std::vector<int> order;
    order.reserve(size_t(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        if (!live_only || rows.at(row).live)
            order.push_back(row);
    }
    if (count < 0 || int(order.size()) <= count)
        return;
    // Column 0's text orders rows by time as the sort proxy does; no time zone is
    // looked up for it.
    std::nth_element(order.begin(), order.begin() + count, order.end(), [this](int a, int b) {
        const int by_time = QString::compare(time_texts.at(a), time_texts.at(b));
        return by_time != 0 ? by_time > 0 : rows.at(a).ident.id > rows.at(b).ident.id;
    });
    std::vector<char> kept(size_t(rows.size()), 0);
    for (int row = 0; row < rows.size(); ++row) {
        if (live_only && !rows.at(row).live)
            kept[size_t(row)] = 1;
    }
    for (int i = 0; i < count; ++i)
        kept[size_t(order[size_t(i)])] = 1;
    // Runs from the end: the numbers of the rows before a run stay as they are.
    for (int row = rows.size() - 1; row >= 0;) {
        if (kept[size_t(row)]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !kept[size_t(row)])
            --row;
        const int first = row + 1;
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = first; r <= last; ++r) {
            by_ident.remove(rows.at(r).ident);
            if (rows.at(r).live)
                --live_count;
        }
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
        time_texts.erase(time_texts.begin() + first, time_texts.begin() + last + 1);
        endRemoveRows();
    }
    for (auto server = by_server.begin(); server != by_server.end();) {
        QList<db::events::ident>& idents = server.value();
        idents.erase(std::remove_if(idents.begin(), idents.end(),
                                    [this](const db::events::ident& id) { return !by_ident.contains(id); }),
                     idents.end());
        server = idents.isEmpty() ? by_server.erase(server) : std::next(server);
    }
    any_highlighted = std::any_of(rows.cbegin(), rows.cend(), [](const record& r) { return r.highlighted; });
}

QMap<QString, quint64> events::lowest_ids() const
{
    QMap<QString, quint64> result;
    for (const record& row : rows) {
        auto found = result.find(row.ident.server);
        if (found == result.end())
            result.insert(row.ident.server, row.ident.id);
        else if (row.ident.id < *found)
            *found = row.ident.id;
    }
    return result;
}

bool events::set_description(const db::events::ident& ident, const QString& description)
{
    auto found = by_ident.find(ident);
    if (found == by_ident.end())
        return false;
    const int row = row_of(ident);
    if (row < 0)
        return false;
    found->description = description;
    rows[row].description = description;
    const QModelIndex cell = index(row, 4);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    return true;
}

void events::set_show_servers(bool on)
{
    if (show_servers == on)
        return;
    show_servers = on;
    if (!rows.isEmpty())
        emit dataChanged(index(0, 1), index(rows.size() - 1, 1), {Qt::DisplayRole});
}

void events::clear_highlight()
{
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows.at(row).highlighted)
            continue;
        rows[row].highlighted = false;
        by_ident[rows.at(row).ident].highlighted = false;
        emit dataChanged(index(row, 0), index(row, 3), {Qt::BackgroundRole});
    }
    any_highlighted = false;
}

bool events::contains(const db::events::ident& ident) const
{
    return by_ident.contains(ident);
}

events::record events::record_of(const db::events::ident& ident) const
{
    return by_ident.value(ident, record());
}

QModelIndex events::index_of(const db::events::ident& ident) const
{
    if (!by_ident.contains(ident))
        return {};
    const int row = row_of(ident);
    return row < 0 ? QModelIndex() : index(row, 0);
}

QMap<QString, quint64> events::last_ids() const
{
    QMap<QString, quint64> result;
    for (auto it = by_server.cbegin(); it != by_server.cend(); ++it) {
        if (!it->isEmpty())
            result.insert(it.key(), it->last().id);
    }
    return result;
}

} // namespace models
