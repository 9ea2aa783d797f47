#include "debug/VEventsDebugModel.h"

#include <QtCore/QJsonDocument>

namespace {

const QString time_format = QStringLiteral("dd.MM.yyyy hh:mm:ss");

bool rich(uint icon_size)
{
    return icon_size > 32;
}

QString white(const QString& text)
{
    return QStringLiteral("<span style='color: white;'>%1</span>").arg(text);
}

} // namespace

QVariant VEventsDebugModel::record::data(uint, uint) const
{
    return {};
}

QIcon VEventsDebugModel::record::icon() const
{
    return {};
}

QString VEventsDebugModel::record::time_text() const
{
    return time.toString(time_format);
}

VEventsDebugModel::record_connection::record_connection(const QString& server_ident, bool is_connected)
    : connected(is_connected)
{
    type = 1;
    server = server_ident;
}

QVariant VEventsDebugModel::record_connection::data(uint column, uint icon_size) const
{
    switch (column) {
    case 0:
        return QStringLiteral("Con");
    case 1:
        return time_text();
    case 3: {
        const QString word = connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
        if (!rich(icon_size))
            return word;
        return QStringLiteral("<span style='color: %1;'>%2</span>")
            .arg(connected ? QStringLiteral("limeGreen") : QStringLiteral("red"), word);
    }
    default:
        return {};
    }
}

VEventsDebugModel::record_event::record_event(int camera, const QJsonObject& object)
    : camera_id(camera)
    , json(object)
{
    type = 2;
}

QVariant VEventsDebugModel::record_event::data(uint column, uint icon_size) const
{
    switch (column) {
    case 0:
        return QStringLiteral("Event");
    case 1:
        return time_text();
    case 3: {
        const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
        // The server's text is shown as typed, never as markup.
        return rich(icon_size) ? white(text.toHtmlEscaped()) : text;
    }
    default:
        return {};
    }
}

VEventsDebugModel::record_sse::record_sse(const QString& server_ident, db::events::event_ptr received)
    : event(std::move(received))
{
    type = 3;
    server = server_ident;
}

QVariant VEventsDebugModel::record_sse::data(uint column, uint icon_size) const
{
    switch (column) {
    case 0:
        return QStringLiteral("SSE");
    case 1:
        return time_text();
    case 2:
        return event ? event->image() : QPixmap();
    case 3: {
        if (!event)
            return {};
        const bool as_rich = rich(icon_size);
        const auto text = [as_rich](const QString& value) { return as_rich ? value.toHtmlEscaped() : value; };
        const QString form =
            as_rich ? white(QStringLiteral("Камера <span style='font-weight: bold;'>%1</span>, событие "
                                           "<span style='font-family: monospace;'>%2</span>:<br>%3 (%4) %5"))
                    : QStringLiteral("%1 %2 %3 (%4) %5");
        // One pass: a "%n" inside a value stays as it is.
        return form.arg(text(event->camera.to_string(false)), QString::number(event->id),
                        QString::number(event->subject_id), text(event->subject_name), text(event->name));
    }
    case 4:
        return event ? event->description() : QString();
    default:
        return {};
    }
}

QIcon VEventsDebugModel::record_sse::icon() const
{
    return event ? QIcon(event->image()) : QIcon();
}

QString VEventsDebugModel::record_sse::time_text() const
{
    return event ? event->time.toString(time_format) : QString();
}

VEventsDebugModel::VEventsDebugModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int VEventsDebugModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int VEventsDebugModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant VEventsDebugModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const record& row = *rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return row.data(uint(column), uint(icon_size));
    case Qt::DecorationRole: {
        if (column != 2)
            return {};
        const QIcon icon = row.icon();
        if (icon.isNull())
            return {};
        return icon.pixmap(icon.actualSize(QSize(icon_size, icon_size)));
    }
    case Qt::TextAlignmentRole:
        if (column == 0 || column == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::UserRole:
        return row.type;
    case Qt::UserRole + 1:
        return rich(uint(icon_size));
    default:
        return {};
    }
}

QVariant VEventsDebugModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(section == 0 || section == 1 ? Qt::AlignCenter : Qt::AlignLeft);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return tr("Тип");
    case 1:
        return tr("Дата");
    case 2:
        return tr("Изобр.");
    case 3:
        return tr("Данные");
    case 4:
        return tr("Аналитика");
    default:
        return {};
    }
}

void VEventsDebugModel::append(std::shared_ptr<record> row)
{
    if (rows.size() >= max_rows) {
        const int excess = rows.size() - max_rows + 1;
        beginRemoveRows(QModelIndex(), 0, excess - 1);
        rows.erase(rows.begin(), rows.begin() + excess);
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(std::move(row));
    endInsertRows();
}

void VEventsDebugModel::clear()
{
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    rows.clear();
    endRemoveRows();
}

void VEventsDebugModel::set_icon_size(int value)
{
    if (value == icon_size)
        return;
    icon_size = value;
    if (!rows.isEmpty())
        emit dataChanged(index(0, 2), index(rows.size() - 1, 3), {Qt::DecorationRole, Qt::DisplayRole});
}
