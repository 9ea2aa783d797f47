#include "events/camera_events_model.h"

#include "core/utils/markup.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QSize>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace models {

namespace {

// Columns 1 to 3: the priority they choose (priority mode).
int column_priority(int column)
{
    return 3 - column;
}

const camera_events::priority_record& as_priority(const camera_events::record& row)
{
    return static_cast<const camera_events::priority_record&>(row);
}

const camera_events::targets_record& as_targets(const camera_events::record& row)
{
    return static_cast<const camera_events::targets_record&>(row);
}

// Columns 1 to 3 of targets mode: sound, popup, journal.
bool& target_flag(camera_events::targets_record& row, int column)
{
    return column == 1 ? row.sound : column == 2 ? row.popup : row.journal;
}

bool target_flag(const camera_events::targets_record& row, int column)
{
    return column == 1 ? row.sound : column == 2 ? row.popup : row.journal;
}

common::camera::ident camera_of(const QVariant& data)
{
    return data.canConvert<common::camera::ident>() && data.userType() == qMetaTypeId<common::camera::ident>()
               ? data.value<common::camera::ident>()
               : common::camera::ident();
}

QString numbered(bool extended, const QString& name, qint64 number)
{
    return extended ? QStringLiteral("%1 (%2)").arg(name).arg(number) : name;
}

} // namespace

camera_events::camera_events(QObject* parent, mode model_mode)
    : QAbstractItemModel(parent)
    , mixins::logging::writer(logs::category::models, QStringLiteral("Camera events"))
    , current_mode(model_mode)
{
    qRegisterMetaType<record_ptr>("models::camera_events::record_ptr");
}

camera_events::record_ptr camera_events::make_record() const
{
    record_ptr row;
    if (current_mode == targets)
        row = std::make_shared<targets_record>();
    else
        row = std::make_shared<priority_record>();
    row->mode = current_mode;
    return row;
}

camera_events::record_ptr camera_events::record_of(uint id) const
{
    return records.value(id);
}

void camera_events::load_data(const QMap<int, db::events::event_subject>& subjects)
{
    beginResetModel();
    roots.clear();
    records.clear();
    subject_rows.clear();
    camera_rows.clear();
    last_id = 0;
    const bool extended = settings::manager::instance()->extended_debug();
    QMap<QString, db::server*> servers;
    for (auto it = subjects.cbegin(); it != subjects.cend(); ++it) {
        const db::events::event_subject& subject = it.value();
        const uint subject_id = ++last_id;
        if (subject.cameras.isEmpty())
            continue;
        if (!supported()) {
            warning(QStringLiteral("load_data"), QStringLiteral("Unsupported mode"));
            break;
        }
        record_ptr subject_row = make_record();
        subject_row->id = subject_id;
        subject_row->text = numbered(extended, subject.name, it.key());
        subject_row->data = QVariant(uint(it.key()));
        records.insert(subject_id, subject_row);
        subject_row->position = roots.size();
        roots.append(subject_id);
        subject_rows.insert(it.key(), subject_id);

        for (const common::camera::ident& camera : subject.cameras) {
            const uint camera_id = ++last_id;
            db::server* server = servers.value(camera.server);
            if (!server) {
                server = db::servers::instance()->find(camera);
                if (server)
                    servers.insert(camera.server, server);
            }
            if (!server) {
                warning(QStringLiteral("load_data"), QStringLiteral("Unavailable server for %1").arg(camera.to_string()));
                continue;
            }
            record_ptr camera_row = make_record();
            camera_row->id = camera_id;
            camera_row->text = numbered(extended, server->camera_name(int(camera.id)), camera.id);
            camera_row->data = QVariant::fromValue(camera);
            camera_row->parent_id = subject_id;
            camera_row->position = subject_row->children.size();
            records.insert(camera_id, camera_row);
            subject_row->children.append(camera_id);
            const auto key = qMakePair(it.key(), qMakePair(camera.server, camera.id));
            if (!camera_rows.contains(key))
                camera_rows.insert(key, camera_id);
        }
    }
    endResetModel();
}

void camera_events::reset_rows(bool checked)
{
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    auto reset = [this, state](record& row) {
        row.check_state = state;
        if (current_mode == priority) {
            static_cast<priority_record&>(row).priority = 1;
        } else if (current_mode == targets) {
            auto& flags = static_cast<targets_record&>(row);
            flags.journal = true;
            flags.popup = false;
            flags.sound = false;
        }
        emit dataChanged(index_of(row, 0), index_of(row, column_count - 1), {Qt::CheckStateRole});
    };
    for (uint id : roots) {
        const record_ptr subject = records.value(id);
        reset(*subject);
        for (uint child : subject->children)
            reset(*records.value(child));
    }
}

camera_events::record_ptr camera_events::camera_row(int subject, const common::camera::ident& camera,
                                                    const QString& function)
{
    if (!subject_rows.contains(subject)) {
        warning(function, QStringLiteral("Unable to load filter record: unavailable subject ID %1").arg(subject));
        return nullptr;
    }
    const auto found = camera_rows.constFind(qMakePair(subject, qMakePair(camera.server, camera.id)));
    if (found != camera_rows.constEnd())
        return records.value(found.value());
    warning(function, QStringLiteral("Unable to load filter record: unavailable camera %1").arg(camera.to_string()));
    return nullptr;
}

void camera_events::load_filter_setup(const QList<common::alarm_monitor::event_filter>& filters)
{
    const QString function = QStringLiteral("load_filter_setup");
    if (current_mode != priority) {
        warning(function, QStringLiteral("Wrong mode"));
        return;
    }
    reset_rows(true);
    for (const common::alarm_monitor::event_filter& filter : filters) {
        const record_ptr row = camera_row(filter.subject, filter.camera, function);
        if (!row)
            continue;
        row->check_state = filter.enabled ? Qt::Checked : Qt::Unchecked;
        static_cast<priority_record&>(*row).priority = filter.priority;
        emit dataChanged(index_of(*row, 0), index_of(*row, column_count - 1), {Qt::CheckStateRole});
    }
    for (uint id : roots) {
        auto& subject = static_cast<priority_record&>(*records.value(id));
        int shared = -1;
        for (int i = 0; i < subject.children.size(); ++i) {
            const int p = as_priority(*records.value(subject.children.at(i))).priority;
            if (i == 0) {
                shared = p;
            } else if (p != shared) {
                shared = -1;
                break;
            }
        }
        subject.priority = shared;
    }
}

void camera_events::load_filter_setup(const QList<settings::structures::event_notification>& rules)
{
    const QString function = QStringLiteral("load_filter_setup");
    if (current_mode != targets) {
        warning(function, QStringLiteral("Wrong mode"));
        return;
    }
    reset_rows(true);
    for (const settings::structures::event_notification& rule : rules) {
        const record_ptr row = camera_row(rule.subject, rule.camera, function);
        if (!row)
            continue;
        auto& flags = static_cast<targets_record&>(*row);
        flags.check_state = rule.enabled ? Qt::Checked : Qt::Unchecked;
        flags.journal = rule.journal;
        flags.popup = rule.popup;
        flags.sound = rule.sound;
        emit dataChanged(index_of(*row, 0), index_of(*row, column_count - 1), {Qt::CheckStateRole});
    }
    for (uint id : roots) {
        auto& subject = static_cast<targets_record&>(*records.value(id));
        subject.journal = subject.popup = subject.sound = true;
        for (uint child : subject.children) {
            const targets_record& row = as_targets(*records.value(child));
            subject.journal = subject.journal && row.journal;
            subject.popup = subject.popup && row.popup;
            subject.sound = subject.sound && row.sound;
        }
    }
}

QList<common::alarm_monitor::event_filter> camera_events::save_priority_filter_setup() const
{
    QList<common::alarm_monitor::event_filter> out;
    if (current_mode != priority) {
        warning(QStringLiteral("save_priority_filter_setup"), QStringLiteral("Wrong mode"));
        return out;
    }
    for (uint id : roots) {
        const record_ptr subject = records.value(id);
        for (uint child : subject->children) {
            const record& row = *records.value(child);
            common::alarm_monitor::event_filter filter;
            filter.camera = camera_of(row.data);
            filter.enabled = row.check_state == Qt::Checked;
            filter.priority = as_priority(row).priority;
            filter.subject = int(subject->data.toUInt());
            out.append(filter);
        }
    }
    return out;
}

QList<settings::structures::event_notification> camera_events::save_targets_filter_setup() const
{
    QList<settings::structures::event_notification> out;
    if (current_mode != targets) {
        warning(QStringLiteral("save_targets_filter_setup"), QStringLiteral("Wrong mode"));
        return out;
    }
    for (uint id : roots) {
        const record_ptr subject = records.value(id);
        for (uint child : subject->children) {
            const targets_record& row = as_targets(*records.value(child));
            settings::structures::event_notification rule;
            rule.camera = camera_of(row.data);
            rule.enabled = row.check_state == Qt::Checked;
            rule.sound = row.sound;
            rule.journal = row.journal;
            rule.popup = row.popup;
            rule.subject = int(subject->data.toUInt());
            out.append(rule);
        }
    }
    return out;
}

// --- Tree ---

QModelIndex camera_events::index_of(const record& row, int column) const
{
    return createIndex(row.position, column, quintptr(row.id));
}

QModelIndex camera_events::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    if (parent.isValid()) {
        const record_ptr parent_row = records.value(uint(parent.internalId()));
        if (!parent_row || row >= parent_row->children.size())
            return QModelIndex();
        return createIndex(row, column, quintptr(parent_row->children.at(row)));
    }
    if (row >= roots.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(roots.at(row)));
}

QModelIndex camera_events::parent(const QModelIndex& index) const
{
    const record_ptr row = index.isValid() ? records.value(uint(index.internalId())) : nullptr;
    if (!row || row->parent_id == 0)
        return QModelIndex();
    // Parents stand in column 0, as item views and proxies expect.
    const record_ptr parent_row = records.value(row->parent_id);
    return parent_row ? createIndex(parent_row->position, 0, quintptr(row->parent_id)) : QModelIndex();
}

int camera_events::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return roots.size();
    // Only the first column of a row has children.
    if (parent.column() > 0)
        return 0;
    const record_ptr row = records.value(uint(parent.internalId()));
    return row ? row->children.size() : 0;
}

int camera_events::columnCount(const QModelIndex&) const
{
    return supported() ? column_count : 0;
}

Qt::CheckState camera_events::own_state(const record& row, int column) const
{
    if (column == 0)
        return row.check_state;
    if (current_mode == priority)
        return as_priority(row).priority == column_priority(column) ? Qt::Checked : Qt::Unchecked;
    return target_flag(as_targets(row), column) ? Qt::Checked : Qt::Unchecked;
}

Qt::CheckState camera_events::shown_state(const record& row, int column) const
{
    if (row.children.isEmpty())
        return own_state(row, column);
    const Qt::CheckState first = own_state(*records.value(row.children.first()), column);
    for (uint id : row.children) {
        if (own_state(*records.value(id), column) != first)
            return Qt::PartiallyChecked;
    }
    return first;
}

QVariant camera_events::data(const QModelIndex& index, int role) const
{
    const record_ptr row = index.isValid() ? records.value(uint(index.internalId())) : nullptr;
    if (!row || !supported() || index.column() >= column_count)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QVariant(QStringLiteral("  ") + row->text) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == 0 ? QVariant(utils::plain_tooltip(QStringLiteral("  ") + row->text)) : QVariant();
    case Qt::CheckStateRole:
        return int(shown_state(*row, index.column()));
    case Qt::SizeHintRole:
        return QSize(0, row_height);
    case record_role:
        return QVariant::fromValue(row);
    default:
        return QVariant();
    }
}

void camera_events::copy_column(const record& from, record& to, int column) const
{
    if (column == 0) {
        to.check_state = from.check_state;
    } else if (current_mode == priority) {
        static_cast<priority_record&>(to).priority = as_priority(from).priority;
    } else {
        target_flag(static_cast<targets_record&>(to), column) = target_flag(as_targets(from), column);
    }
}

void camera_events::row_changed(const record& row)
{
    emit dataChanged(index_of(row, 0), index_of(row, column_count - 1), {Qt::CheckStateRole});
}

bool camera_events::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const record_ptr row = index.isValid() ? records.value(uint(index.internalId())) : nullptr;
    if (role != Qt::CheckStateRole || !row || !supported())
        return false;
    const int column = index.column();
    const int state = value.toInt();
    if (column == 0) {
        row->check_state = Qt::CheckState(state);
    } else if (column < column_count && current_mode == priority) {
        // A priority can only be chosen, not removed.
        if (state == Qt::Unchecked)
            return false;
        static_cast<priority_record&>(*row).priority = column_priority(column);
    } else if (column < column_count) {
        target_flag(static_cast<targets_record&>(*row), column) = state == Qt::Checked;
    } else {
        return false;
    }
    row_changed(*row);
    if (row->parent_id == 0) {
        for (uint id : row->children) {
            const record_ptr child = records.value(id);
            copy_column(*row, *child, column);
            row_changed(*child);
        }
    } else if (const record_ptr parent_row = records.value(row->parent_id)) {
        // The subject row shows what its cameras hold.
        row_changed(*parent_row);
    }
    return true;
}

QVariant camera_events::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !supported() || section < 0 || section >= column_count)
        return QVariant();
    if (section == 0)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Камера")) : QVariant();
    if (current_mode == priority) {
        static const QString icons[] = {QStringLiteral(":svg/priority/low.svg"),
                                        QStringLiteral(":svg/priority/normal.svg"),
                                        QStringLiteral(":svg/priority/high.svg")};
        return role == Qt::DecorationRole ? QVariant(QPixmap(icons[section - 1])) : QVariant();
    }
    static const QString texts[] = {QStringLiteral("Звук."), QStringLiteral("Вспл."), QStringLiteral("Журн.")};
    static const QString tips[] = {QStringLiteral("Звуковое"), QStringLiteral("Всплывающее"),
                                   QStringLiteral("Журнал")};
    if (role == Qt::DisplayRole)
        return texts[section - 1];
    if (role == Qt::ToolTipRole)
        return tips[section - 1];
    return QVariant();
}

Qt::ItemFlags camera_events::flags(const QModelIndex& index) const
{
    const record_ptr row = index.isValid() ? records.value(uint(index.internalId())) : nullptr;
    if (!row || !supported())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    if (!row->children.isEmpty())
        result |= Qt::ItemIsAutoTristate;
    if (index.column() > 0 && row->check_state != Qt::Checked)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

} // namespace models
