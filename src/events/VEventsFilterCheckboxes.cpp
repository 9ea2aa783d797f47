#include "events/VEventsFilterCheckboxes.h"

#include "widgets/VSearch.h"

#include <QtCore/QSignalBlocker>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

VEventsFilterCheckboxes::VEventsFilterCheckboxes(QWidget* parent)
    : QWidget(parent)
    , model(new models::events_filter_checkboxes(this))
    , proxy(new QSortFilterProxyModel(this))
    , title(new QLabel(this))
    , select_all(new QCheckBox(this))
    , search(new VSearch(this))
    , list(new QListView(this))
{
    setObjectName(QStringLiteral("VEventsFilterCheckboxes"));
    resize(320, 240);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSourceModel(model);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setObjectName(QStringLiteral("horizontalLayout"));
    title->setObjectName(QStringLiteral("title"));
    select_all->setObjectName(QStringLiteral("select_all"));
    select_all->setText(QStringLiteral("Выбрать все"));
    select_all->setAccessibleName(QStringLiteral("Выбрать все в фильтре"));
    header->addWidget(title);
    header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    header->addWidget(select_all);
    main_layout->addLayout(header);
    search->setObjectName(QStringLiteral("search"));
    search->setAccessibleName(QStringLiteral("Поиск в фильтре"));
    main_layout->addWidget(search);
    list->setObjectName(QStringLiteral("list"));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Thousands of entries are measured a portion at a time between events, not in
    // one stretch of the GUI thread.
    list->setLayoutMode(QListView::Batched);
    list->setAccessibleName(QStringLiteral("Список элементов фильтра"));
    list->setModel(proxy);
    main_layout->addWidget(list);

    connect(model, &models::events_filter_checkboxes::changed, this, &VEventsFilterCheckboxes::data_changed);
    connect(proxy, &QAbstractItemModel::dataChanged, this, &VEventsFilterCheckboxes::p_update_checkbox);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &VEventsFilterCheckboxes::p_update_checkbox);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &VEventsFilterCheckboxes::p_update_checkbox);
    // A reload (a reset) or a re-sort can bring unchecked entries into view as well.
    connect(proxy, &QAbstractItemModel::modelReset, this, &VEventsFilterCheckboxes::p_update_checkbox);
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &VEventsFilterCheckboxes::p_update_checkbox);
    QMetaObject::connectSlotsByName(this);
}

void VEventsFilterCheckboxes::set_title(const QString& text)
{
    title->setText(text);
}

void VEventsFilterCheckboxes::set_items(const QList<models::events_filter_checkboxes::item>& items, bool keep_checks)
{
    model->set_items(items, keep_checks);
    proxy->invalidate();
}

void VEventsFilterCheckboxes::set_checked(const QVariantList& values)
{
    model->set_checked(values);
}

void VEventsFilterCheckboxes::check_all(bool on)
{
    // One pass and one report: a change per entry, each reporting the whole selection
    // and each rescanning the shown entries, costs the square of their number.
    const int rows = proxy->rowCount();
    QList<int> source_rows;
    source_rows.reserve(rows);
    for (int row = 0; row < rows; ++row)
        source_rows.append(proxy->mapToSource(proxy->index(row, 0)).row());
    model->set_rows_checked(source_rows, on);
}

void VEventsFilterCheckboxes::on_search_searching(const QString& text)
{
    proxy->setFilterFixedString(text);
}

void VEventsFilterCheckboxes::on_select_all_stateChanged(int state)
{
    const QSignalBlocker blocker(select_all);
    check_all(state == Qt::Checked);
}

void VEventsFilterCheckboxes::p_update_checkbox()
{
    const int rows = proxy->rowCount();
    bool all = rows > 0;
    for (int row = 0; all && row < rows; ++row)
        all = proxy->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const Qt::CheckState wanted = all ? Qt::Checked : Qt::Unchecked;
    if (select_all->checkState() == wanted)
        return;
    const QSignalBlocker blocker(select_all);
    select_all->setCheckState(wanted);
}

void VEventsFilterCheckboxes::data_changed(const QVariantList& selected)
{
    emit changed(selected);
}
