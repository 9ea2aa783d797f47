// A titled, searchable list of check boxes with a box that checks every shown entry.
#pragma once

#include "events/events_filter_checkboxes.h"

#include <QtWidgets/QWidget>

class QCheckBox;
class QLabel;
class QListView;
class QSortFilterProxyModel;
class VSearch;

// The search narrows the list (case-insensitive substring); "select_all" works on the
// shown entries only and follows them: checked exactly when at least one is shown and
// all shown ones are checked. Every single check change reports the whole selection;
// checking or unchecking the shown entries at once reports it once.
class VEventsFilterCheckboxes : public QWidget
{
    Q_OBJECT

public:
    explicit VEventsFilterCheckboxes(QWidget* parent = nullptr);

    void set_title(const QString& title);
    void set_items(const QList<models::events_filter_checkboxes::item>& items, bool keep_checks);
    void set_checked(const QVariantList& values);
    // Sets the check of every shown entry in one pass; the selection is reported once.
    void check_all(bool on);

signals:
    void changed(QVariantList selected);

private slots:
    void on_search_searching(const QString& text);
    void on_select_all_stateChanged(int state);
    void p_update_checkbox();
    void data_changed(const QVariantList& selected);

private:
    models::events_filter_checkboxes* model;
    QSortFilterProxyModel* proxy;
    QLabel* title;
    QCheckBox* select_all;
    VSearch* search;
    QListView* list;
};
