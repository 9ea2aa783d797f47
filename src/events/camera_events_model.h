// The notification rules as a tree to edit: one row per event subject the servers
// offer, under it one row per camera that raises it. In priority mode a pair is
// taken by the alarm monitor or not, with a priority (low, normal, high); in
// targets mode it is handled or not, reaching sound, popup and journal. The model
// reads and writes the filter list of an alarm monitor or the user's notification
// rules.
#pragma once

#include "core/mixins/logging/writer.h"
#include "common/alarm_monitor.h"
#include "db/events/event.h"
#include "settings/structures/event_notification.h"

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <memory>

namespace db {
class server;
}

namespace models {

class camera_events : public QAbstractItemModel, public mixins::logging::writer
{
    Q_OBJECT

public:
    enum mode : int { priority = 0, targets = 1 };

    // One row. Subject rows hold the subject number (uint) as data, camera rows the
    // camera (common::camera::ident).
    class record
    {
    public:
        virtual ~record() = default;

        uint id = 0;
        QString text;
        Qt::CheckState check_state = Qt::Checked;
        uint parent_id = 0; // 0 for a subject row
        int position = 0;   // its row under its parent (or among the subjects)
        QList<uint> children;
        QVariant data;
        camera_events::mode mode = priority;
    };

    class priority_record : public record
    {
    public:
        int priority = 1; // 0 high, 1 normal, 2 low; -1 on a subject row of mixed cameras
    };

    class targets_record : public record
    {
    public:
        bool journal = true;
        bool popup = true;
        bool sound = true;
    };

    using record_ptr = std::shared_ptr<record>;

    static constexpr int column_count = 4;
    static constexpr int row_height = 28;
    static constexpr int record_role = Qt::UserRole;

    camera_events(QObject* parent, mode model_mode);

    // Rebuilds the tree from the subjects (ascending numbers). Each subject and each
    // listed camera uses up one id, rows or not.
    void load_data(const QMap<int, db::events::event_subject>& subjects);
    // Priority mode only: every pair enabled at normal priority, then the filters.
    void load_filter_setup(const QList<common::alarm_monitor::event_filter>& filters);
    // Targets mode only: every pair enabled for the journal alone, then the rules.
    void load_filter_setup(const QList<::settings::structures::event_notification>& rules);
    // One entry per camera row, in row order; empty in the other mode.
    QList<common::alarm_monitor::event_filter> save_priority_filter_setup() const;
    QList<::settings::structures::event_notification> save_targets_filter_setup() const;

    // The row of that id, null when there is none.
    record_ptr record_of(uint id) const;
    camera_events::mode model_mode() const { return current_mode; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool supported() const { return current_mode == priority || current_mode == targets; }
    record_ptr make_record() const;
    // Every row Checked or Unchecked with the mode's defaults.
    void reset_rows(bool checked);
    // The first camera row of the subject that holds the camera, or null.
    record_ptr camera_row(int subject, const common::camera::ident& camera, const QString& function);
    // The row's own state in a column, and the state shown (children combined).
    Qt::CheckState own_state(const record& row, int column) const;
    Qt::CheckState shown_state(const record& row, int column) const;
    // Copies the column's value of one row into another.
    void copy_column(const record& from, record& to, int column) const;
    QModelIndex index_of(const record& row, int column) const;
    void row_changed(const record& row);

    camera_events::mode current_mode;
    QMap<uint, record_ptr> records;
    QList<uint> roots;
    QMap<int, uint> subject_rows;
    // The first camera row of each subject and camera (server, number): rules find
    // their rows without walking the subject's cameras.
    QHash<QPair<int, QPair<QString, uint>>, uint> camera_rows;
    uint last_id = 0;
};

} // namespace models

Q_DECLARE_METATYPE(models::camera_events::record_ptr)
