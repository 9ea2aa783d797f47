// The table model of the events journal: one row per server event, each at most once.
#pragma once

#include "db/events/ident.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QVariant>
#include <QtGui/QIcon>

namespace models {

// Rows keep the order in which they were added (a row's number is its position);
// an ident occurs at most once. Rows leave through clear, remove_record and
// keep_newest.
// GUI thread only.
class events : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum roles {
        value_role = Qt::UserRole,       // column 0 time, 1 camera, 2 event number (quint64)
        ident_role = Qt::UserRole + 1,   // db::events::ident
        subject_role = Qt::UserRole + 2, // event subject number
        author_role = Qt::UserRole + 3,  // author of a bookmark, 0 otherwise
    };
    static constexpr int column_count = 6;
    static constexpr int bookmark_subject = 215;

    struct record {
        db::events::ident ident;
        QDateTime time;
        QIcon icon;
        QVariant camera;
        QString camera_name = QStringLiteral("<Без имени>");
        QString server_name;
        QString subject_name = QStringLiteral("<Без имени>");
        qint32 subject = 0;
        qint32 author = 0;
        QString description;
        bool highlighted = false;
        bool live = false; // came from the event stream, not from a page the user asked for
    };

    explicit events(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // With skip_existing false, a batch holding an ident already present adds
    // nothing and gives false; otherwise every new record is appended in order.
    bool add_records(const QList<record>& records, bool skip_existing);
    void clear();
    // Leaves has_highlighted as it was.
    bool remove_record(const db::events::ident& ident);
    // Keeps the `count` newest rows (by time, then event number) and removes the
    // others, in as few removals as the rows' order allows. live_only: only live
    // rows count and go; the rows of pages all stay.
    void keep_newest(int count, bool live_only = false);
    // The live rows held.
    int live_rows() const { return live_count; }
    // Per server, the smallest event number among its rows.
    QMap<QString, quint64> lowest_ids() const;
    bool set_description(const db::events::ident& ident, const QString& description);
    // Column 1 reads "<host> / <camera>" while on.
    void set_show_servers(bool on);
    void clear_highlight();
    bool has_highlighted() const { return any_highlighted; }

    bool contains(const db::events::ident& ident) const;
    // The default record (event number 0) when the ident is not present.
    record record_of(const db::events::ident& ident) const;
    // Column 0 of the ident's row; invalid when absent.
    QModelIndex index_of(const db::events::ident& ident) const;
    // Per server, the number of the event added last.
    QMap<QString, quint64> last_ids() const;

private:
    int row_of(const db::events::ident& ident) const;
    QString camera_text(const record& row) const;

    bool show_servers = false;
    bool any_highlighted = false;
    int live_count = 0;
    QList<record> rows;
    // Column 0's text of each row, made once: the sort proxy reads it for every
    // comparison, and a burst of live rows is placed by many of them.
    QList<QString> time_texts;
    QMap<db::events::ident, record> by_ident;
    QMap<QString, QList<db::events::ident>> by_server;
};

} // namespace models
