// The journal's construction, its filter controls and requests, show and hide.
#include "events/VEvents.h"

#include "core/utils/text_format.h"

#include "api/client.h"
#include "archive/VDateEdit.h"
#include "archive/VTimeEdit.h"
#include "common/timeout.h"
#include "core/utils/clock.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VEventsControlDelegate.h"
#include "events/VEventsFilterCheckboxes.h"
#include "events/VEventsIconDelegate.h"
#include "events/VEventsView.h"
#include "events/events_model.h"
#include "events/events_proxy.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "styling/facility.h"
#include "widgets/VFittingScrollArea.h"
#include "widgets/table_background_delegate.h"

#include <QtCore/QJsonObject>
#include <QtGui/QCursor>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel* make_label(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

VEvents::VEvents(QWidget* parent, utils::clock* time_source, const QString& style_target, bool filters_now)
    : QWidget(parent)
    , mixins::logging::writer(logs::category::events, QStringLiteral("VEvents"))
    , clock(utils::clock::or_system(time_source))
    , model(new models::events(this))
    , proxy(new models::events_proxy(this))
    , timeout(nullptr)
{
    // Camera idents in QVariants compare by server and number: the filter lists
    // find their entries by value.
    common::camera::register_meta_types();
    qRegisterMetaType<db::events::event_filter>();
    qRegisterMetaType<db::events::ident>();
    qRegisterMetaType<db::events::event_ptr>();
    qRegisterMetaType<size_t>("size_t");

    if (!style_target.isEmpty())
        styling::facility::instance()->add(style_target, this, {QStringLiteral("global"), QStringLiteral("VEvents")});
    build_widgets();
    timeout = new common::timeout(this, clock);

    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &VEvents::p_vertical_scroll);
    connect(db::events::manager::instance(), &db::events::manager::event_subjects_updated, this,
            &VEvents::p_events_event_subjects_updated);
    connect(timeout, &common::timeout::timed_out, this, [this](uint, QVariant) { on_timed_out(); });
    camera_filter->set_title(QStringLiteral("Камеры"));
    events_filter->set_title(QStringLiteral("Тип событий"));

    proxy->setSourceModel(model);
    proxy->sort(0, Qt::DescendingOrder);
    view->setModel(proxy);
    control_delegate = new VEventsControlDelegate(view);
    icon_delegate = new VEventsIconDelegate(view);
    default_delegate = new delegates::table_background(view);
    view->fit_columns();
    // The first rows of an empty table size its columns again for what they hold.
    connect(proxy, &QAbstractItemModel::rowsInserted, view, [this](const QModelIndex&, int first, int last) {
        if (first == 0 && proxy->rowCount() == last - first + 1)
            view->fit_columns();
    });
    view->setItemDelegate(default_delegate);
    view->setItemDelegateForColumn(2, icon_delegate);
    view->setItemDelegateForColumn(5, control_delegate);
    view->setIconSize(QSize(24, 24));

    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = view->indexAt(point);
        if (!index.isValid())
            return;
        display_menu(index.data(models::events::ident_role).value<db::events::ident>(),
                     view->viewport()->mapToGlobal(point));
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        if (!selected.isEmpty())
            on_events_clicked(selected.first());
    });
    connect(control_delegate, &VEventsControlDelegate::button, this,
            [this](db::events::ident id) { display_menu(id, QCursor::pos()); });

    const QPair<QDateTime, QDateTime> interval = default_interval();
    interval_from_date->setDate(interval.first.date());
    interval_from_time->setTime(interval.first.time());
    interval_to_date->setDate(interval.second.date());
    interval_to_time->setTime(interval.second.time());

    if (filters_now)
        fill_filters();

    db::servers::subscriber_cbs callbacks;
    callbacks.added = [this](const QString&) { reload_filters(true); };
    callbacks.removed = [this](const QString&) {
        reload_filters(true);
        request_events(true);
    };
    db::servers::instance()->subscribe(this, callbacks);

    grid->set_use_previews(false);

    connect_manager();
    connect(grid, &VGrid::video_download_requested, this, &VEvents::video_download_requested);
}

VEvents::~VEvents()
{
    db::servers::instance()->unsubscribe(this);
    // The table goes with the widget; its delegates and model go first, while it
    // still stands.
    view->setModel(nullptr);
}

void VEvents::build_widgets()
{
    setObjectName(QStringLiteral("VEvents"));
    resize(1106, 598);

    auto* main_layout = new QHBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);

    auto* left_layout = new QVBoxLayout();
    left_layout->setObjectName(QStringLiteral("left_layout"));
    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(8);
    top_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    export_btn = new QToolButton(this);
    export_btn->setObjectName(QStringLiteral("export_btn"));
    export_btn->setIcon(QIcon(QStringLiteral(":/svg/download.svg")));
    export_btn->setIconSize(QSize(24, 24));
    export_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    export_btn->setProperty("link", true);
    export_btn->setText(QStringLiteral("Экспортировать"));
    export_btn->setAccessibleName(QStringLiteral("Экспортировать журнал"));
    top_layout->addWidget(export_btn);

    apply_btn = new QPushButton(QStringLiteral("Применить фильтр"), this);
    apply_btn->setObjectName(QStringLiteral("apply_btn"));
    apply_btn->setAccessibleName(QStringLiteral("Применить фильтр"));
    top_layout->addWidget(apply_btn);
    left_layout->addLayout(top_layout);


    view = new VEventsView(this);
    view->setObjectName(QStringLiteral("events"));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setShowGrid(false);
    view->setGridStyle(Qt::NoPen);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->horizontalHeader()->setCascadingSectionResizes(true);
    view->verticalHeader()->setVisible(false);
    view->setAccessibleName(QStringLiteral("Таблица событий журнала"));
    left_layout->addWidget(view);

    // Over the table's top, outside its layout: what it shows never moves the rows.
    live_bar = new QWidget(view);
    live_bar->setObjectName(QStringLiteral("live_bar"));
    auto* live_layout = new QVBoxLayout(live_bar);
    live_layout->setContentsMargins(0, 0, 0, 0);
    live_layout->setSpacing(0);
    // Shown while live events come late (track_reception).
    behind_notice = new QLabel(live_bar);
    behind_notice->setObjectName(QStringLiteral("behind_notice"));
    behind_notice->setWordWrap(true);
    behind_notice->setAutoFillBackground(true);
    behind_notice->setVisible(false);
    live_layout->addWidget(behind_notice);
    new_events_btn = new QPushButton(live_bar);
    new_events_btn->setObjectName(QStringLiteral("new_events_btn"));
    new_events_btn->setAccessibleName(QStringLiteral("Показать новые события"));
    new_events_btn->setVisible(false);
    connect(new_events_btn, &QPushButton::clicked, this, [this] { return_to_newest(); });
    live_layout->addWidget(new_events_btn, 0, Qt::AlignHCenter);
    live_bar->hide();
    view->installEventFilter(this);
    main_layout->addLayout(left_layout, 1);

    // The filters and the preview grid in a column of their own: on a page narrower
    // than the grid's width the column scrolls instead of widening the window.
    auto* right_column = new QWidget(this);
    right_column->setObjectName(QStringLiteral("right_column"));
    // The column goes into its scroll area while empty and its widgets are made in it:
    // a built column moved there would be restyled with all its children.
    right_scroll = new VFittingScrollArea(right_column, this);
    right_scroll->setObjectName(QStringLiteral("right_scroll"));
    right_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* right_layout = new QVBoxLayout(right_column);
    right_layout->setObjectName(QStringLiteral("right_layout"));
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(8);
    filter_grid = new QGridLayout();
    filter_grid->setObjectName(QStringLiteral("filter_grid"));
    filter_grid->setSpacing(8);
    filter_grid->setRowStretch(1, 1);

    // The two ends of the interval side by side, or one over the other where the
    // side-by-side row would take the width the table needs (fit_right_column).
    interval_row = new QBoxLayout(QBoxLayout::LeftToRight);
    interval_row->setObjectName(QStringLiteral("interval_row"));
    interval_row->setSpacing(8);
    left_interval = new QHBoxLayout();
    left_interval->setObjectName(QStringLiteral("left_interval"));
    left_interval->addWidget(make_label(right_column, QStringLiteral("interval_l"), QStringLiteral("Интервал")));
    left_interval->addWidget(make_label(right_column, QStringLiteral("interval_from_l"), QStringLiteral("от")));
    auto* from_layout = new QHBoxLayout();
    from_layout->setObjectName(QStringLiteral("interval_from_layout"));
    from_layout->setSpacing(0);
    interval_from_date = new VDateEdit(right_column, clock);
    interval_from_date->setObjectName(QStringLiteral("interval_from_date"));
    interval_from_date->setAccessibleName(QStringLiteral("Дата начала интервала"));
    interval_from_time = new VTimeEdit(right_column);
    interval_from_time->setObjectName(QStringLiteral("interval_from_time"));
    interval_from_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    interval_from_time->setAccessibleName(QStringLiteral("Время начала интервала"));
    from_layout->addWidget(interval_from_date);
    from_layout->addWidget(interval_from_time);
    left_interval->addLayout(from_layout);
    left_interval->addItem(new QSpacerItem(40, 40, QSizePolicy::Expanding, QSizePolicy::Minimum));
    interval_row->addLayout(left_interval);

    right_interval = new QHBoxLayout();
    right_interval->setObjectName(QStringLiteral("right_interval"));
    right_interval->addWidget(make_label(right_column, QStringLiteral("interval_to_l"), QStringLiteral("до")));
    auto* to_layout = new QHBoxLayout();
    to_layout->setObjectName(QStringLiteral("interval_to_layout"));
    to_layout->setSpacing(0);
    interval_to_date = new VDateEdit(right_column, clock);
    interval_to_date->setObjectName(QStringLiteral("interval_to_date"));
    interval_to_date->setAccessibleName(QStringLiteral("Дата конца интервала"));
    interval_to_time = new VTimeEdit(right_column);
    interval_to_time->setObjectName(QStringLiteral("interval_to_time"));
    interval_to_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    interval_to_time->setAccessibleName(QStringLiteral("Время конца интервала"));
    to_layout->addWidget(interval_to_date);
    to_layout->addWidget(interval_to_time);
    right_interval->addLayout(to_layout);
    right_interval->addItem(new QSpacerItem(40, 40, QSizePolicy::Expanding, QSizePolicy::Minimum));
    interval_row->addLayout(right_interval);
    filter_grid->addLayout(interval_row, 0, 0, 1, 2);

    camera_filter = new VEventsFilterCheckboxes(right_column);
    camera_filter->setObjectName(QStringLiteral("camera_filter"));
    camera_filter->setAccessibleName(QStringLiteral("Фильтр по камерам"));
    filter_grid->addWidget(camera_filter, 1, 0);
    events_filter = new VEventsFilterCheckboxes(right_column);
    events_filter->setObjectName(QStringLiteral("events_filter"));
    events_filter->setAccessibleName(QStringLiteral("Фильтр по типам событий"));
    filter_grid->addWidget(events_filter, 1, 1);
    right_layout->addLayout(filter_grid);

    grid = new VGrid(right_column);
    grid->setObjectName(QStringLiteral("grid"));
    // The preview takes the column's width up to `preview_width`; the column asks for
    // that much and yields it to the table (fit_right_column).
    grid->setMinimumSize(least_preview_width, 0);
    grid->setMaximumSize(preview_width, 16777215);
    right_layout->addWidget(grid);
    right_layout->addItem(new QSpacerItem(preview_width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    main_layout->addWidget(right_scroll);
    // The area takes the focus after the column's widgets, as it would made last.
    QWidget* last_in_column = nullptr;
    for (QWidget* w = right_scroll->nextInFocusChain(); w != right_scroll && right_scroll->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            last_in_column = w;
    }
    if (last_in_column)
        QWidget::setTabOrder(last_in_column, right_scroll);

    QMetaObject::connectSlotsByName(this);
    // The table's clicked signal carries the proxy index.
    connect(view, &QAbstractItemView::clicked, this, &VEvents::on_events_clicked);
    connect(camera_filter, &VEventsFilterCheckboxes::changed, this, &VEvents::on_camera_filter_changed);
    connect(events_filter, &VEventsFilterCheckboxes::changed, this, &VEvents::on_events_filter_changed);
}

void VEvents::connect_manager()
{
    db::events::manager* manager = db::events::manager::instance();
    connect(this, &VEvents::need_events, manager, &db::events::manager::getFilteredEvents, Qt::QueuedConnection);
    connect(
        manager, &db::events::manager::event_deleted, this,
        [this](db::events::ident id) {
            if (model->contains(id))
                model->remove_record(id);
        },
        Qt::QueuedConnection);
    connect(
        manager, &db::events::manager::event_updated, this,
        [this](db::events::ident id, QString description) {
            if (model->contains(id))
                model->set_description(id, description);
        },
        Qt::QueuedConnection);
    connect(manager, &db::events::manager::eventsReadyFilter, this, &VEvents::onEventsReadyFilter,
            Qt::QueuedConnection);
    connect(manager, &db::events::manager::eventsFailedFilter, this, &VEvents::onEventsFailedFilter,
            Qt::QueuedConnection);
    // Straight from the stream on this thread: a live event only joins the batch of the
    // next pass (or the unread queue), and a queued call for each event of a flood
    // cost a wake-up of the event loop apiece.
    connect(manager, &db::events::manager::sse_event, this, &VEvents::sse_event);
}

QPair<QDateTime, QDateTime> VEvents::default_interval() const
{
    const QDate today = clock->now().toLocalTime().date();
    return {QDateTime(today.addDays(-5), QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}

// Each edit holds a whole date and time: a "from" value is the least of both "to"
// edits and a "to" value the most of both "from" edits, so the interval never turns.
void VEvents::on_interval_from_date_dateChanged(const QDate& date)
{
    const QDateTime value(date, interval_from_time->time());
    interval_from_time->setDateTime(value);
    interval_to_date->setMinimumDateTime(value);
    interval_to_time->setMinimumDateTime(value);
}

void VEvents::on_interval_from_time_timeChanged(const QTime& time)
{
    const QDateTime value(interval_from_date->date(), time);
    interval_from_date->setDateTime(value);
    interval_to_date->setMinimumDateTime(value);
    interval_to_time->setMinimumDateTime(value);
}

void VEvents::on_interval_to_date_dateChanged(const QDate& date)
{
    const QDateTime value(date, interval_to_time->time());
    interval_to_time->setDateTime(value);
    interval_from_date->setMaximumDateTime(value);
    interval_from_time->setMaximumDateTime(value);
}

void VEvents::on_interval_to_time_timeChanged(const QTime& time)
{
    const QDateTime value(interval_to_date->date(), time);
    interval_to_date->setDateTime(value);
    interval_from_date->setMaximumDateTime(value);
    interval_from_time->setMaximumDateTime(value);
}

void VEvents::fill_filters()
{
    reload_filters(false);
    camera_filter->check_all(true);
    events_filter->check_all(true);
}

void VEvents::reload_filters(bool keep_checks)
{
    camera_records.clear();
    subject_names.clear();
    server_hosts.clear();
    QList<models::events_filter_checkboxes::item> cameras;
    for (db::server* server : db::servers::instance()->list()) {
        const QString ident = server->ident();
        server_hosts.insert(ident, {ident, server->api() ? server->api()->getServerAddress(false) : QString()});
        const QJsonArray list = server->cameras();
        for (const QJsonValue& value : list) {
            const QJsonObject object = value.toObject();
            const common::camera::ident camera(ident, uint(object.value(QStringLiteral("CameraID")).toInt()));
            // Cut as it comes in: the list lays out and searches every name.
            const QString name = utils::shown_name(object.value(QStringLiteral("Name")).toString());
            cameras.append({QVariant::fromValue(camera), name, false});
            camera_records.insert(camera, {camera, name, ident});
        }
    }
    QList<models::events_filter_checkboxes::item> subjects;
    const QMap<int, db::events::event_subject> known = db::events::manager::instance()->event_subjects();
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        subject_names.insert(it.key(), it.value().name);
        subjects.append({QVariant::fromValue(uint(it.key())), it.value().name, false});
    }
    camera_filter->set_items(cameras, keep_checks);
    events_filter->set_items(subjects, keep_checks);
    model->set_show_servers(server_hosts.size() > 1);
}

void VEvents::p_events_event_subjects_updated()
{
    reload_filters(true);
}

void VEvents::on_apply_btn_clicked()
{
    request_events(true);
}

void VEvents::on_camera_filter_changed(QVariantList selected)
{
    selected_cameras = selected;
}

void VEvents::on_events_filter_changed(QVariantList selected)
{
    selected_subjects = selected;
}

void VEvents::request_events(bool clear)
{
    db::events::event_filter request;
    for (const QVariant& entry : qAsConst(selected_cameras)) {
        const common::camera::ident camera =
            entry.canConvert<common::camera::ident>() ? entry.value<common::camera::ident>() : common::camera::ident();
        if (camera.id != 0)
            request.add_camera(camera);
        else
            warning(QStringLiteral("request_events"), QStringLiteral("invalid value: %1").arg(camera.to_string()));
    }
    for (const QVariant& subject : qAsConst(selected_subjects))
        request.subjects.append(subject.toInt());
    request.from = QDateTime(interval_from_date->date(), interval_from_time->time());
    request.to = QDateTime(interval_to_date->date(), interval_to_time->time());
    request.upper_id = 0;
    request.lower_id = 0;
    request.count = page_size;
    filter = request;
    if (clear) {
        model->clear();
        forget_page_floors();
        pages_fetched = false;
        held_live = 0;
        show_held();
    }
    await_first_page();
    emit need_events(filter);
}

void VEvents::apply_filter(db::events::event_filter applied)
{
    const QPair<QDateTime, QDateTime> interval = default_interval();
    const QDateTime from = applied.from.isNull() ? interval.first : applied.from;
    const QDateTime to = applied.to.isNull() ? interval.second : applied.to;
    // Either end may be held back by the other's old value: the "from" end is set
    // again once the "to" end stands.
    interval_from_date->setDate(from.date());
    interval_from_time->setTime(from.time());
    interval_to_date->setDate(to.date());
    interval_to_time->setTime(to.time());
    if (interval_from_date->date() != from.date() || interval_from_time->time() != from.time()) {
        interval_from_date->setDate(from.date());
        interval_from_time->setTime(from.time());
    }

    QVariantList cameras;
    for (auto it = applied.cameras.constBegin(); it != applied.cameras.constEnd(); ++it)
        for (const common::camera::ident& camera : it.value())
            cameras.append(QVariant::fromValue(camera));
    camera_filter->set_checked(cameras);
    if (applied.subjects.isEmpty()) {
        events_filter->check_all(true);
    } else {
        QVariantList subjects;
        for (int subject : qAsConst(applied.subjects))
            subjects.append(subject);
        events_filter->set_checked(subjects);
    }
    // A filter without a page size (the main window's) asks for one page.
    if (applied.count == 0)
        applied.count = page_size;
    filter = applied;
    model->clear();
    forget_page_floors();
    await_first_page();
    emit need_events(filter);
}

void VEvents::reset_filter()
{
    if (unread_events.empty())
        return;
    db::events::event_filter all = filter;
    all.cameras.clear();
    for (const camera_record& record : qAsConst(camera_records))
        all.add_camera(record.camera);
    apply_filter(all);
    model->add_records(unread_events.take_rows([this](const db::events::event_ptr& e) { return live_row(e); }),
                       true);
    emit unread_event(0);
}

void VEvents::set_controls_disabled(bool disabled)
{
    const std::initializer_list<QWidget*> controls{camera_filter, view, events_filter, interval_from_date,
                                                   interval_from_time, interval_to_date, interval_to_time};
    if (disabled) {
        // Qt moves the focus off a focused widget that is disabled, on to the next one
        // with a tab reason: the journal holds it during the pass instead.
        QWidget* focused = QApplication::focusWidget();
        for (QWidget* control : controls) {
            if (focused && (focused == control || control->isAncestorOf(focused))) {
                focus_before_pass = focused;
                setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    for (QWidget* control : controls)
        control->setDisabled(disabled);
    if (!disabled && focus_before_pass) {
        if (hasFocus() && focus_before_pass->isEnabled())
            focus_before_pass->setFocus(Qt::OtherFocusReason);
        focus_before_pass.clear();
    }
}

void VEvents::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!preview_made) {
        preview_made = true;
        grid->clear();
        grid->grid()->set_events_button_visible(false);
    }
    fit_right_column();
    request_events(!model->has_highlighted());
}

bool VEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place_live_bar();
    return QWidget::eventFilter(watched, event);
}

void VEvents::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit_right_column();
}

void VEvents::fit_right_column()
{
    // The column never gets narrower than its filters (it would scroll sideways);
    // beyond them it takes what the table leaves over its readable width, up to the
    // preview's width. Only the column's maximum moves: the journal's own minimum
    // stays, so the window can still be made narrower.
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right() - layout()->spacing();
    // The interval's two ends go one over the other where side by side they would
    // leave the table under its readable width: the filters then need only the
    // width of the check-box lists.
    const int lists = camera_filter->minimumSizeHint().width() + filter_grid->horizontalSpacing() +
                      events_filter->minimumSizeHint().width();
    const int ends = left_interval->minimumSize().width() + interval_row->spacing() +
                     right_interval->minimumSize().width();
    const QBoxLayout::Direction direction =
        available - std::max(lists, ends) < readable_table_width ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (interval_row->direction() != direction) {
        interval_row->setDirection(direction);
        filter_grid->invalidate();
    }
    const QScrollBar* bar = right_scroll->verticalScrollBar();
    const int filters = filter_grid->minimumSize().width() + (bar->isVisible() ? bar->sizeHint().width() : 0);
    const int column = std::max(filters, std::min(preview_width, available - readable_table_width));
    if (right_scroll->maximumWidth() != column)
        right_scroll->setMaximumWidth(column);
}

void VEvents::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    grid->deinit_all(QString());
    // The live rows of the last pass came while the journal was shown.
    flush_live_rows();
    // Lateness is measured again at the next show.
    behind = false;
    behind_notice->setVisible(false);
    place_live_bar();
    if (model->has_highlighted())
        model->clear_highlight();
}
