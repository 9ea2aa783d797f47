#include "downloads/model.h"

#include "api/client.h"
#include "core/utils/markup.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "db/server.h"
#include "db/servers.h"
#include "widgets/icons.h"

#include <QtCore/QFileInfo>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <cmath>

namespace models {

namespace {

constexpr int column_count = 6;

const QIcon& warning_icon()
{
    widgets::init_icons();
    static const QIcon icon =
        utils::tint_icon(QIcon(QStringLiteral(":svg/warning.svg")), QColor(QStringLiteral("#ffa500")), QSize(24, 24));
    return icon;
}

QString time_text(const QDateTime& value)
{
    return utils::date_time_text(value, false, false);
}

} // namespace

downloads::downloads(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int downloads::row_of(const QUuid& id) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).id == id)
            return i;
    }
    return -1;
}

void downloads::fill_row(row& target, const meta_record& record)
{
    const bool clip = record.is_clip();
    const ::downloads::manager::metainfo& info = record.metainfo;
    const QString duration = clip ? utils::duration_text(info.archive_duration, 1) : QString();
    const QString start = clip ? time_text(info.archive_date) : QString();
    const QString end = clip ? time_text(info.archive_date.addSecs(info.archive_duration)) : QString();
    target.added_text = time_text(record.added_ts);
    if (clip) {
        // The closing bracket without an opening one is the text users know.
        target.source_text = QStringLiteral("%1, %2 - %3)").arg(info.camera_name, start, end);
        if (record.status == record_status::finished)
            target.file_text = record.target;
        else if (record.status == record_status::added)
            target.file_text = QStringLiteral("Файл подготавливается…");
        else if (record.status == record_status::error)
            target.file_text = QStringLiteral("Файл не скачан: ошибка загрузки");
        else if (record.status == record_status::cancelled)
            target.file_text = QStringLiteral("Файл не скачан: загрузка отменена");
        else
            target.file_text = QStringLiteral("Файл скачивается…");
    } else {
        target.source_text = record.source.toString();
        target.file_text = record.target;
    }
    target.camera_text = info.camera_name;
    target.archive_text = QStringLiteral("%1, %2").arg(start, duration);
    const double percent = record.bytes_total != 0
        ? double(record.bytes_downloaded) * 100.0 / double(record.bytes_total)
        : 0.0;
    target.state_text = progress_text(float(percent), record.status, record.message);
}

QString downloads::progress_text(float percent, record_status status, const QString& message)
{
    if (status == record_status::finished)
        return QStringLiteral("Готово");
    if (status == record_status::error)
        return message.isEmpty() ? QStringLiteral("Ошибка") : QStringLiteral("Ошибка: %1").arg(message);
    // A cancelled download runs no more: no share of it is in progress.
    if (status == record_status::cancelled)
        return ::downloads::manager::status_text(status, false);
    double value = std::isnan(percent) ? 0.0 : double(percent);
    value = std::floor(qBound(0.0, value, 100.0));
    return QStringLiteral("%1%").arg(value);
}

bool downloads::add(const QList<meta_record>& records)
{
    for (const meta_record& record : records) {
        if (record.id.isNull() || stored.contains(record.id))
            return false;
        row created;
        created.id = record.id;
        fill_row(created, record);
        beginInsertRows(QModelIndex(), rows.size(), rows.size());
        rows.append(created);
        stored.insert(record.id, record);
        endInsertRows();
    }
    return true;
}

bool downloads::update(const QList<meta_record>& records)
{
    for (const meta_record& record : records) {
        const int at = row_of(record.id);
        if (at < 0)
            return false;
        stored.insert(record.id, record);
        fill_row(rows[at], record);
        emit dataChanged(index(at, 0), index(at, column_count - 1));
    }
    return true;
}

bool downloads::remove(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        const int at = row_of(id);
        if (at < 0)
            return false;
        beginRemoveRows(QModelIndex(), at, at);
        rows.removeAt(at);
        stored.remove(id);
        endRemoveRows();
    }
    return true;
}

void downloads::clear()
{
    beginResetModel();
    rows.clear();
    stored.clear();
    endResetModel();
}

bool downloads::set_progress(const QUuid& id, float percent)
{
    const int at = row_of(id);
    if (at < 0)
        return false;
    const meta_record& record = stored[id];
    rows[at].state_text = progress_text(percent, record.status, record.message);
    emit dataChanged(index(at, 5), index(at, 5));
    return true;
}

bool downloads::set_status_text(const QUuid& id, const QString& text)
{
    const int at = row_of(id);
    if (at < 0)
        return false;
    rows[at].state_text = text;
    emit dataChanged(index(at, 5), index(at, 5));
    return true;
}

bool downloads::set_file_missing(const QUuid& id)
{
    const int at = row_of(id);
    if (at < 0)
        return false;
    rows[at].missing = true;
    emit dataChanged(index(at, 3), index(at, 3));
    return true;
}

bool downloads::mark_seen(const QModelIndex& at)
{
    if (!at.isValid() || at.row() < 0 || at.row() >= rows.size())
        return false;
    row& target = rows[at.row()];
    if (target.unseen) {
        target.unseen = false;
        emit dataChanged(index(at.row(), 0), index(at.row(), column_count - 1), {unseen_role});
    }
    return true;
}

void downloads::mark_all_seen()
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).unseen)
            mark_seen(index(i, 0));
    }
}

QModelIndex downloads::index_of(const QUuid& id) const
{
    const int at = row_of(id);
    return at < 0 ? QModelIndex() : index(at, 0);
}

int downloads::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int downloads::columnCount(const QModelIndex&) const
{
    return column_count;
}

QModelIndex downloads::index(int row_number, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row_number < 0 || row_number >= rows.size() || column < 0 || column >= column_count)
        return QModelIndex();
    return createIndex(row_number, column);
}

QModelIndex downloads::parent(const QModelIndex&) const
{
    return QModelIndex();
}

QVariant downloads::data(const QModelIndex& at, int role) const
{
    if (!at.isValid() || at.row() < 0 || at.row() >= rows.size() || at.column() < 0 || at.column() >= column_count)
        return QVariant();
    const row& r = rows.at(at.row());
    const auto found = stored.constFind(r.id);
    if (found == stored.constEnd())
        return QVariant();
    const meta_record& record = found.value();
    const int column = at.column();
    switch (role) {
    case Qt::DisplayRole:
    case sort_role:
        if (role == sort_role && column == 0)
            return record.added_ts;
        if (role == sort_role && column == 4)
            return record.is_clip() ? QVariant(record.metainfo.archive_date) : QVariant(QDateTime());
        switch (column) {
        case 0: return r.added_text;
        case 1:
            if (record.hide_source) {
                db::server* server = db::servers::instance()->find(record.server);
                if (!server)
                    return QVariant();
                return QStringLiteral("Данные с сервера %1").arg(server->api()->getServerAddress(false));
            }
            return r.source_text;
        case 2: return r.camera_text;
        case 3: return QFileInfo(r.file_text).fileName();
        case 4: return r.archive_text;
        default: return r.state_text;
        }
    case Qt::DecorationRole:
        return column == 3 && r.missing ? QVariant(warning_icon()) : QVariant();
    case Qt::ToolTipRole:
        // The state in full: a failure's reason does not fit the column. The reason
        // and the file's name come from servers: shown as written, never as HTML.
        if (column == 5)
            return utils::plain_tooltip(r.state_text);
        if (column != 3)
            return QVariant();
        return utils::plain_tooltip(r.missing ? r.file_text + QStringLiteral("\n\nФайл не найден") : r.file_text);
    case Qt::ForegroundRole:
        return r.unseen ? QVariant(QBrush(QColor(QStringLiteral("#0795df")))) : QVariant();
    case id_role:
    case uuid_role:
        return r.id;
    case finished_role:
        return record.status == record_status::finished;
    case metainfo_role:
        return QVariant::fromValue(record.metainfo);
    case file_role:
        return r.file_text;
    case unseen_role:
        return r.unseen;
    default:
        return QVariant();
    }
}

QVariant downloads::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("Добавлено");
    case 1: return QStringLiteral("Источник");
    case 2: return QStringLiteral("Камера");
    case 3: return QStringLiteral("Файл");
    case 4: return QStringLiteral("Архив");
    case 5: return QStringLiteral("Состояние");
    default: return QVariant();
    }
}

namespace filters {

downloads_filter::downloads_filter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(downloads::sort_role);
}

void downloads_filter::set_mode(int mode)
{
    if (mode == current_mode)
        return;
    current_mode = mode;
    invalidateFilter();
}

bool downloads_filter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    using metainfo = ::downloads::manager::metainfo;
    const QVariant value = sourceModel()->index(source_row, 0, source_parent).data(downloads::metainfo_role);
    metainfo info;
    if (value.canConvert<metainfo>())
        info = value.value<metainfo>();
    switch (current_mode) {
    case 0: return true;
    case 1: return info.camera.is_valid();
    case 2: return !info.camera.is_valid();
    default: return false;
    }
}

bool downloads_filter::filterAcceptsColumn(int source_column, const QModelIndex&) const
{
    if (source_column > 6)
        return false;
    if (current_mode == 2)
        return source_column != 2 && source_column != 4;
    if (current_mode == 1)
        return source_column != 1;
    return true;
}

} // namespace filters
} // namespace models
