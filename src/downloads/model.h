// The table model of the downloads window: one row per download, six columns whose
// texts are computed once from the manager's record, an unseen mark until the user
// looks at the row and a missing mark for files gone from disk. The proxy splits the
// rows into camera clips and other downloads. GUI thread only; the window feeds the
// model with records, the model never asks the manager.
#pragma once

#include "downloads/manager.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QUuid>

namespace models {

class downloads : public QAbstractTableModel
{
    Q_OBJECT

public:
    using meta_record = ::downloads::manager::meta_record;
    using record_status = ::downloads::manager::record_status;

    enum roles : int {
        id_role = Qt::UserRole,
        finished_role,
        uuid_role,
        metainfo_role,
        file_role,
        unseen_role,
        // Sort keys: the added time for column 0, the archive start for column 4,
        // the display text otherwise.
        sort_role,
    };

    struct row {
        QUuid id;
        QString added_text;
        QString source_text;
        QString file_text;
        QString camera_text;
        QString archive_text;
        QString state_text;
        bool unseen = true;
        bool missing = false;
    };

    explicit downloads(QObject* parent = nullptr);

    // Appends one row per record; false at the first id that already has a row.
    bool add(const QList<meta_record>& records);
    // False at the first record without a row; the rest is not processed.
    bool update(const QList<meta_record>& records);
    // False at the first id without a row; earlier ids stay removed.
    bool remove(const QList<QUuid>& ids);
    void clear();
    bool set_progress(const QUuid& id, float percent);
    bool set_status_text(const QUuid& id, const QString& text);
    bool set_file_missing(const QUuid& id);
    bool mark_seen(const QModelIndex& index);
    void mark_all_seen();
    QModelIndex index_of(const QUuid& id) const;

    // The state column: "Готово", "Ошибка" with the reason in message, "Отменено",
    // else the percentage of a running download.
    static QString progress_text(float percent, record_status status, const QString& message);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static void fill_row(row& target, const meta_record& record);
    int row_of(const QUuid& id) const;

    QList<row> rows;
    QMap<QUuid, meta_record> stored;
};

namespace filters {

// Mode 0 every row and column, 1 camera clips without "Источник", 2 the other
// downloads without "Камера" and "Архив".
class downloads_filter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit downloads_filter(QObject* parent = nullptr);

    int mode() const { return current_mode; }
    void set_mode(int mode);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool filterAcceptsColumn(int source_column, const QModelIndex& source_parent) const override;

private:
    int current_mode = 0;
};

} // namespace filters
} // namespace models
