// The list model of a journal filter: entries with a value, a text and a check.
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QVariant>

namespace models {

// One column, no hierarchy. Values compare as QVariants (camera idents through the
// comparators common::camera::register_meta_types installs). GUI thread only.
class events_filter_checkboxes : public QAbstractItemModel
{
    Q_OBJECT

public:
    struct item {
        QVariant value; // a common::camera::ident or a subject number
        QString text;
        bool checked = false;
    };

    explicit events_filter_checkboxes(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Display and check-state roles only; a check change reports the selection.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Replaces every entry in one reset; with keep_checks an entry whose value an old
    // one had takes that old entry's check. Reports nothing.
    void set_items(const QList<item>& items, bool keep_checks);
    // Checks exactly the entries whose value values holds, then reports values as given.
    void set_checked(const QVariantList& values);
    // Sets the check of the entries at these rows in one pass: one data-changed over the
    // rows between the first and the last that changed, then one report of the selection
    // (also when nothing changed).
    void set_rows_checked(const QList<int>& rows, bool checked);

    QVariantList selected() const;

signals:
    void changed(QVariantList selected);

private:
    QList<item> items;
};

} // namespace models
