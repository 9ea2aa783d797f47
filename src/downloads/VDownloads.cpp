#include "downloads/VDownloads.h"

#include "styling/facility.h"
#include "core/utils/desktop.h"
#include "downloads/VDownloadsFileChecker.h"
#include "downloads/manager.h"
#include "downloads/model.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/icons.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QtDebug>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

namespace {

using meta_record = downloads::manager::meta_record;

QToolButton* make_button(QWidget* parent, const QString& name, const QString& icon, const QString& text,
                         const QString& tool_tip, const QString& accessible)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setText(text);
    button->setToolTip(tool_tip);
    button->setAccessibleName(accessible);
    return button;
}

} // namespace

QMessageBox::StandardButton VDownloads::run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button)
{
    return widgets::dialog_runners::run_message(parent, icon, title, text, buttons, default_button);
}

VDownloads::VDownloads(QWidget* parent)
    : QWidget(parent)
{
    widgets::init_icons();
    setObjectName(QStringLiteral("VDownloads"));
    resize(600, 400);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);
    auto* table_layout = new QVBoxLayout;
    table_layout->setObjectName(QStringLiteral("table_layout"));
    table_layout->setSpacing(0);
    main_layout->addLayout(table_layout);
    auto* tabs_layout = new QHBoxLayout;
    tabs_layout->setObjectName(QStringLiteral("tabs_horizontal_layout"));
    tabs_layout->setSpacing(6);
    table_layout->addLayout(tabs_layout);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs_layout->addWidget(tabs);
    tabs_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* bottom_layout = new QHBoxLayout;
    bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    bottom_layout->setSpacing(0);
    bottom_layout->setContentsMargins(0, 0, 0, 8);
    tabs_layout->addLayout(bottom_layout);
    open_btn = make_button(this, QStringLiteral("open_btn"), QStringLiteral(":/svg/folder_open.svg"),
                           QStringLiteral("Открыть"), QStringLiteral("Открыть папку с загрузками"),
                           QStringLiteral("Открыть папку"));
    settings_btn = make_button(this, QStringLiteral("settings_btn"), QStringLiteral(":/svg/settings.svg"),
                               QStringLiteral("Настройки"), QStringLiteral("Открыть настройки"),
                               QStringLiteral("Открыть настройки"));
    clear_btn = make_button(this, QStringLiteral("clear_btn"), QStringLiteral(":/svg/delete.svg"),
                            QStringLiteral("Очистить список"), QStringLiteral("Очистить список загрузок"),
                            QStringLiteral("Очистить список загрузок"));
    bottom_layout->addWidget(open_btn);
    bottom_layout->addWidget(settings_btn);
    bottom_layout->addWidget(clear_btn);

    downloads = new QTableView(this);
    downloads->setObjectName(QStringLiteral("downloads"));
    downloads->setContextMenuPolicy(Qt::CustomContextMenu);
    downloads->setFrameShape(QFrame::NoFrame);
    downloads->setEditTriggers(QAbstractItemView::NoEditTriggers);
    downloads->setSelectionMode(QAbstractItemView::SingleSelection);
    downloads->setSelectionBehavior(QAbstractItemView::SelectRows);
    downloads->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    downloads->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    downloads->setShowGrid(false);
    downloads->setGridStyle(Qt::NoPen);
    downloads->setWordWrap(false);
    QHeaderView* header = downloads->horizontalHeader();
    header->setVisible(true);
    header->setSortIndicatorShown(true);
    header->setCascadingSectionResizes(true);
    header->setMinimumSectionSize(50);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    downloads->verticalHeader()->setVisible(false);
    table_layout->addWidget(downloads);

    styling::facility::instance()->add(QStringLiteral("Менеджер загрузок"), this,
                                       {QStringLiteral("global"), QStringLiteral("VDownloads")});

    model = new models::downloads(this);
    proxy = new models::filters::downloads_filter(this);
    proxy->setSourceModel(model);
    proxy->set_mode(1);
    downloads->setModel(proxy);
    downloads->setSortingEnabled(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);

    checker = new VDownloadsFileChecker(this);

    tabs->addTab(QStringLiteral("Видео"));
    tabs->addTab(QStringLiteral("Основные"));
    for (int i = 0; i < tabs->count(); ++i)
        badges.append({i, tabs, nullptr, 0});

    downloads::manager* manager = downloads::manager::instance();
    connect(manager, &downloads::manager::added, this, &VDownloads::s_manager_added);
    connect(manager, &downloads::manager::cleared, this, &VDownloads::s_manager_cleared);
    connect(manager, &downloads::manager::error, this, &VDownloads::s_manager_error);
    connect(manager, &downloads::manager::finished, this, [this](QUuid id, QString) { s_manager_finished(id); });
    connect(manager, &downloads::manager::meta, this, &VDownloads::s_manager_meta);
    connect(manager, &downloads::manager::progress, this, &VDownloads::s_manager_progress);
    connect(manager, &downloads::manager::removed, this, &VDownloads::s_manager_removed);
    connect(manager, &downloads::manager::started, this, &VDownloads::s_manager_started);
    connect(manager, &downloads::manager::updated, this, &VDownloads::s_manager_updated);
    connect(manager, &downloads::manager::waiting, this, &VDownloads::s_manager_waiting);
    connect(downloads, &QTableView::clicked, this,
            [this](const QModelIndex& index) { model->mark_seen(proxy->mapToSource(index)); });
    connect(downloads, &QWidget::customContextMenuRequested, this, &VDownloads::show_context_menu);
    connect(downloads, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        open_download(this, index.data(models::downloads::id_role).toUuid(), false);
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                if (roles.contains(models::downloads::unseen_role))
                    update_badges();
            });
    connect(
        header, &QHeaderView::sortIndicatorChanged, this,
        [header](int section, Qt::SortOrder) {
            // The state column keeps the model's own order.
            if (section == 4)
                header->setSortIndicator(-1, Qt::AscendingOrder);
        },
        Qt::DirectConnection);

    for (const QUuid& id : manager->records())
        s_manager_added(id);
    model->mark_all_seen();

    connect(checker, &VDownloadsFileChecker::checked, this, &VDownloads::s_file_checked, Qt::QueuedConnection);
    checker->start();

    QMetaObject::connectSlotsByName(this);
}

VDownloads::~VDownloads()
{
    VDownloadsFileChecker::release(checker);
    checker = nullptr;
}

void VDownloads::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void VDownloads::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tab_pending) {
        tabs->setCurrentIndex(pending_video_tab ? 0 : 1);
        tab_pending = false;
        pending_video_tab = false;
    }
    apply_column_widths(tabs->currentIndex());
    emit displayed();
}

void VDownloads::on_tabs_currentChanged(int index)
{
    proxy->set_mode(index == 0 ? 1 : 2);
    const QModelIndex current = downloads->currentIndex();
    if (current.isValid()) {
        QItemSelectionModel* selection = downloads->selectionModel();
        selection->select(QItemSelection(proxy->index(current.row(), 0),
                                         proxy->index(current.row(), proxy->columnCount() - 1)),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->setCurrentIndex(proxy->index(current.row(), 0), QItemSelectionModel::NoUpdate);
    }
    apply_column_widths(index);
}

void VDownloads::apply_column_widths(int tab)
{
    const int width = downloads->viewport()->width();
    if (width <= 300)
        return;
    const auto found = column_widths.constFind(uint(tab));
    QList<int> widths;
    if (found != column_widths.constEnd()) {
        widths = found.value();
    } else {
        const QList<double> shares =
            tab == 0 ? QList<double>{.15, .15, .3, .25, .15} : QList<double>{.15, .3, .4, .15};
        for (double share : shares)
            widths.append(int(share * width));
        column_widths.insert(uint(tab), widths);
    }
    for (int i = 0; i < widths.size(); ++i)
        downloads->setColumnWidth(i, widths.at(i));
}

void VDownloads::update_badges()
{
    QVector<qint64> counts(badges.size(), 0);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(models::downloads::unseen_role).toBool())
            continue;
        const auto info = index.data(models::downloads::metainfo_role).value<downloads::manager::metainfo>();
        const int tab = info.camera.is_valid() ? 0 : 1;
        if (tab < counts.size())
            ++counts[tab];
    }
    for (int i = 0; i < badges.size(); ++i) {
        tab_badge& badge = badges[i];
        const qint64 count = counts.at(i);
        if (count == badge.count)
            continue;
        if (count == 0) {
            if (badge.label) {
                badge.label->hide();
                badge.bar->setTabButton(badge.index, QTabBar::RightSide, nullptr);
                badge.label->deleteLater();
                badge.label = nullptr;
            }
        } else if (!badge.label) {
            badge.label = new QLabel(QString::number(count), badge.bar);
            badge.label->setProperty("badge", true);
            badge.label->setAlignment(Qt::AlignCenter);
            badge.bar->setTabButton(badge.index, QTabBar::RightSide, badge.label);
            badge.label->show();
        } else {
            badge.label->setText(QString::number(count));
        }
        badge.count = count;
    }
}

void VDownloads::s_manager_added(const QUuid& id)
{
    const meta_record record = downloads::manager::instance()->get_record(id);
    if (!model->add({record})) {
        qWarning() << "s_manager_added" << "Error adding record to the downloads model";
        return;
    }
    update_badges();
    tab_pending = true;
    pending_video_tab = record.is_clip();
    checker->check(id, record.target);
}

void VDownloads::s_manager_cleared()
{
    model->clear();
    update_badges();
}

void VDownloads::s_manager_error(const QUuid& id, const QString& message)
{
    qWarning() << "s_manager_error" << "Error:" << message;
    if (!model->update({downloads::manager::instance()->get_record(id)}))
        qWarning() << "s_manager_error" << "Error updating record for the downloads model";
    update_badges();
}

void VDownloads::s_manager_finished(const QUuid& id)
{
    if (!model->update({downloads::manager::instance()->get_record(id)}))
        qWarning() << "s_manager_finished" << "Error updating record for the downloads model";
    update_badges();
}

void VDownloads::s_manager_meta(const QUuid&)
{
    tab_pending = true;
    pending_video_tab = true;
    update_badges();
}

void VDownloads::s_manager_progress(const QUuid& id, float percentage)
{
    if (!model->set_progress(id, percentage))
        qWarning() << "s_manager_progress" << "Error updating progress for the downloads model";
}

void VDownloads::s_manager_removed(const QUuid& id)
{
    if (!model->remove({id}))
        qWarning() << "s_manager_removed" << "Error removing record for the downloads model";
    update_badges();
}

void VDownloads::s_manager_started(const QUuid& id)
{
    if (!model->update({downloads::manager::instance()->get_record(id)}))
        qWarning() << "s_manager_started" << "Error updating record for the downloads model";
}

void VDownloads::s_manager_updated(const QUuid& id)
{
    if (!model->update({downloads::manager::instance()->get_record(id)}))
        qWarning() << "s_manager_updated" << "Error updating record for the downloads model";
    update_badges();
}

void VDownloads::s_manager_waiting(const QUuid& id, const QString& reason)
{
    if (!model->set_status_text(id, reason))
        qWarning() << "s_manager_waiting" << "Error updating progress for the downloads model";
    update_badges();
}

void VDownloads::s_file_checked(const QUuid& id, bool exists)
{
    if (!exists)
        model->set_file_missing(id);
}

void VDownloads::show_context_menu(const QPoint& position)
{
    QMenu menu(this);
    const QModelIndex index = downloads->indexAt(position);
    if (index.isValid()) {
        const QUuid id = index.data(models::downloads::id_role).toUuid();
        const meta_record record = downloads::manager::instance()->get_record(id);
        if (record.kind == 1)
            menu.addAction(QStringLiteral("Открыть"), this, [this, id] { open_download(this, id, false); });
        menu.addAction(QStringLiteral("Показать в папке"), this, [this, id] { open_download(this, id, true); });
        if (downloads::manager::instance()->can_retry_move(id))
            menu.addAction(QStringLiteral("Переместить снова"), this,
                           [id] { downloads::manager::instance()->retry_move(id); });
        menu.addAction(QStringLiteral("Удалить"), this, [this, id] { delete_download(id, true); });
        menu.addAction(QStringLiteral("Удалить из списка"), this, [this, id] { delete_download(id, false); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Очистить список"), this, &VDownloads::confirm_clear);
    menu.exec(downloads->viewport()->mapToGlobal(position));
}

void VDownloads::confirm_clear()
{
    if (run_box(this, QMessageBox::Question, QStringLiteral("Подтверждение"),
                QStringLiteral("Очистить список загрузок?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        downloads::manager::instance()->clear();
}

void VDownloads::delete_download(const QUuid& id, bool from_disk)
{
    const meta_record record = downloads::manager::instance()->get_record(id);
    if (record.id.isNull())
        return;
    const QString text = QStringLiteral("Удалить файл \"%1\" %2?")
                             .arg(record.target, from_disk ? QStringLiteral("с диска")
                                                           : QStringLiteral("из списка загрузок"));
    if (run_box(this, QMessageBox::Question, QStringLiteral("Подтверждение"), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    downloads::manager::instance()->cancel(id, true);
    model->remove({id});
    update_badges();
    if (!from_disk)
        return;
    const QString& path = record.target;
    const bool removed = !path.isEmpty() && QFile::remove(path);
    setEnabled(false);
    if (removed) {
        run_box(this, QMessageBox::Information, QStringLiteral("Удаление файла"),
                path.isEmpty() ? QStringLiteral("Файл удалён") : QStringLiteral("Удалён файл \"%1\"").arg(path),
                QMessageBox::Ok, QMessageBox::Ok);
    } else {
        run_box(this, QMessageBox::Warning, QStringLiteral("Удаление файла"),
                path.isEmpty() ? QStringLiteral("Ошибка удаления файла")
                               : QStringLiteral("Ошибка удаления файла \"%1\"").arg(path),
                QMessageBox::Ok, QMessageBox::Ok);
    }
    setEnabled(true);
}

bool VDownloads::focus_download(const QUuid& id)
{
    if (id.isNull()) {
        qWarning() << "focus_download" << "Invalid download ID";
        return false;
    }
    const meta_record record = downloads::manager::instance()->get_record(id);
    if (record.id.isNull()) {
        qWarning() << "focus_download" << QStringLiteral("Download %1 not found").arg(id.toString());
        return false;
    }
    const QModelIndex source = model->index_of(id);
    if (!source.isValid()) {
        qWarning() << "focus_download" << QStringLiteral("Download index for %1 not found").arg(id.toString());
        return false;
    }
    tabs->setCurrentIndex(record.is_clip() ? 0 : 1);
    const QModelIndex filtered = proxy->mapFromSource(source);
    if (!filtered.isValid()) {
        qWarning() << "focus_download"
                   << QStringLiteral("Filtered index for %1 not found after tab switch").arg(id.toString());
        return false;
    }
    QItemSelectionModel* selection = downloads->selectionModel();
    selection->clear();
    selection->select(filtered, QItemSelectionModel::Select | QItemSelectionModel::Rows | QItemSelectionModel::Current);
    selection->setCurrentIndex(filtered, QItemSelectionModel::NoUpdate);
    downloads->scrollTo(filtered, QAbstractItemView::PositionAtCenter);
    return true;
}

void VDownloads::open_download(QWidget* parent, const QUuid& id, bool show_in_folder)
{
    const meta_record record = downloads::manager::instance()->get_record(id);
    if (record.id.isNull())
        return;
    if (record.kind == 0)
        show_in_folder = true;
    if (QFileInfo::exists(record.target)) {
        utils::open_path(record.target, show_in_folder, show_in_folder);
        return;
    }
    if (parent)
        parent->setEnabled(false);
    run_box(parent, QMessageBox::Warning, QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось открыть: %1. \nВозможно файл удален.").arg(record.target), QMessageBox::Ok,
            QMessageBox::Ok);
    if (parent)
        parent->setEnabled(true);
}

void VDownloads::on_clear_btn_clicked()
{
    confirm_clear();
}

void VDownloads::on_open_btn_clicked()
{
    utils::open_path(settings::manager::instance()->user_settings().download.path, false, false);
}

void VDownloads::on_settings_btn_clicked()
{
    emit settings_requested();
}
