#include "archive/VCalendar.h"

#include "api/client.h"
#include "core/utils/text_format.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QFutureInterface>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <atomic>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_images()
{
    Q_INIT_RESOURCE(images);
}

// One archive-days run: what it was given and what it found. Shared by the pool
// thread and the watcher of the calendar that started it; the calendar reads
// `days` only after the run has ended.
struct VCalendar::run {
    db::servers* registry = nullptr;
    QDateTime now; // local; the archive depth is counted back from it
    common::camera::ident_list cameras;
    std::atomic<bool> cancel{false};
    QList<QDate> days;
};

// --- VCalendarDelegate ---

void VCalendarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    if (!(index.flags() & Qt::ItemIsSelectable))
        cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
    if (!index.data(VCalendar::VCalendarData::today_role).toBool())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QBrush(QColor(QStringLiteral("#0795df"))), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4, Qt::AbsoluteSize);
    painter->restore();
}

// --- VCalendarData ---

VCalendar::VCalendarData::VCalendarData(utils::clock* clock)
    : clock(utils::clock::or_system(clock))
{
}

int VCalendar::VCalendarData::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

int VCalendar::VCalendarData::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QDate VCalendar::VCalendarData::today() const
{
    return clock->now().date();
}

QDate VCalendar::VCalendarData::date_of(const QModelIndex& index) const
{
    if (!index.isValid() || !first.isValid() || index.row() >= 6 || index.column() >= 7)
        return QDate();
    return first.addDays(7 * index.row() + index.column() - lead);
}

QVariant VCalendar::VCalendarData::data(const QModelIndex& index, int role) const
{
    const QDate day = date_of(index);
    if (!day.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return day.day();
    case Qt::FontRole:
        if (marked.contains(day)) {
            QFont bold;
            bold.setWeight(75);
            return bold;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        if (day.year() != first.year() || day.month() != first.month())
            return QColor(Qt::darkGray);
        if (marked.contains(day))
            return QColor(QStringLiteral("#0795df"));
        return QVariant();
    case date_role:
        return day;
    case today_role:
        return day == today();
    default:
        return QVariant();
    }
}

QVariant VCalendar::VCalendarData::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 6)
        return QVariant();
    return utils::interface_locale().dayName(section + 1, QLocale::ShortFormat);
}

Qt::ItemFlags VCalendar::VCalendarData::flags(const QModelIndex& index) const
{
    const QDate day = date_of(index);
    if (day.isValid() && day > today())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void VCalendar::VCalendarData::set_month(const QDate& month_first)
{
    beginResetModel();
    first = month_first;
    lead = first.isValid() ? first.dayOfWeek() - 1 : 0;
    if (first.isValid() && lead == 0)
        lead = 7;
    endResetModel();
}

QModelIndex VCalendar::VCalendarData::index_of(const QDate& date) const
{
    if (!first.isValid() || !date.isValid())
        return QModelIndex();
    const qint64 cell = first.daysTo(date) + lead;
    if (cell < 0 || cell >= 42)
        return QModelIndex();
    return index(int(cell / 7), int(cell % 7));
}

void VCalendar::VCalendarData::set_archive_days(const QList<QDate>& days)
{
    while (!marked.isEmpty()) {
        const QDate day = marked.takeFirst();
        const QModelIndex cell = index_of(day);
        if (cell.isValid())
            emit dataChanged(cell, cell);
    }
    marked = days;
    for (const QDate& day : days) {
        const QModelIndex cell = index_of(day);
        if (cell.isValid())
            emit dataChanged(cell, cell);
    }
}

// --- VCalendar ---

VCalendar::VCalendar(QWidget* parent, utils::clock* clock)
    : QWidget(parent)
    , clock(utils::clock::or_system(clock))
    , data(this->clock)
{
    init_images();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCalendar"));
    resize(200, 230);
    setMinimumSize(200, 230);

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);
    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(8);
    prev_month_btn = new QPushButton(this);
    prev_month_btn->setObjectName(QStringLiteral("prev_month_btn"));
    prev_month_btn->setMaximumSize(24, 24);
    prev_month_btn->setIcon(QIcon(QStringLiteral(":/images/left-arrow-2.png")));
    month_l = new QLabel(this);
    month_l->setObjectName(QStringLiteral("month_l"));
    month_l->setAlignment(Qt::AlignCenter);
    next_month_btn = new QPushButton(this);
    next_month_btn->setObjectName(QStringLiteral("next_month_btn"));
    next_month_btn->setMaximumSize(24, 24);
    next_month_btn->setIcon(QIcon(QStringLiteral(":/images/right-arrow-2.png")));
    top_layout->addWidget(prev_month_btn);
    top_layout->addWidget(month_l);
    top_layout->addWidget(next_month_btn);
    main->addLayout(top_layout);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab and Backtab move the focus on: as the table's own moves they would select
    // the next or previous day, and so change the date the user did not choose.
    table->setTabKeyNavigation(false);
    table->setShowGrid(false);
    table->horizontalHeader()->setMinimumSectionSize(20);
    table->verticalHeader()->setMinimumSectionSize(20);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setItemDelegate(new VCalendarDelegate(table));
    table->setModel(&data);
    main->addWidget(table);

    QMetaObject::connectSlotsByName(this);
    table->viewport()->installEventFilter(this);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &VCalendar::selection_changed);

    selected = data.today();
    month = QDate(selected.year(), selected.month(), 1);
    update_view();
}

VCalendar::~VCalendar()
{
    // The running run, if any, ends on its own: it holds no pointer to this calendar,
    // and the watchers that would hand its days over go with the calendar.
    if (current)
        current->cancel = true;
    table->viewport()->removeEventFilter(this);
    table->setModel(nullptr);
}

void VCalendar::update_view()
{
    data.set_month(month);
    QString name = utils::interface_locale().standaloneMonthName(month.month(), QLocale::LongFormat);
    if (!name.isEmpty() && name.at(0).isLower())
        name[0] = name.at(0).toUpper();
    month_l->setText(QStringLiteral("%1 %2").arg(name).arg(month.year()));
    const QModelIndex cell = data.index_of(selected);
    if (cell.isValid()) {
        table->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    }
}

void VCalendar::set_date(const QDate& date)
{
    selected = date;
    month = QDate(date.year(), date.month(), 1);
    update_view();
}

void VCalendar::show_next_month()
{
    month = month.addMonths(1);
    update_view();
}

void VCalendar::show_previous_month()
{
    month = month.addMonths(-1);
    update_view();
}

void VCalendar::on_prev_month_btn_clicked()
{
    show_previous_month();
}

void VCalendar::on_next_month_btn_clicked()
{
    show_next_month();
}

void VCalendar::on_table_pressed(const QModelIndex& index)
{
    const QDate day = data.date_of(index);
    if (!day.isValid() || (day.year() == month.year() && day.month() == month.month()))
        return;
    month = QDate(day.year(), day.month(), 1);
    if (day <= data.today())
        selected = day;
    update_view();
}

void VCalendar::selection_changed(const QItemSelection& selected_items, const QItemSelection&)
{
    if (selected_items.isEmpty() || selected_items.indexes().isEmpty())
        return;
    const QDate day = data.date_of(selected_items.indexes().first());
    if (!day.isValid() || day == selected)
        return;
    selected = day;
    emit date_selected(day);
}

bool VCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table->viewport() && event->type() == QEvent::Wheel) {
        if (static_cast<QWheelEvent*>(event)->angleDelta().y() > 0)
            show_previous_month();
        else
            show_next_month();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VCalendar::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void VCalendar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        start_run();
}

void VCalendar::set_cameras(const common::camera::ident_list& list)
{
    cameras = list;
    cameras_given = true;
    if (isVisible())
        start_run();
}

void VCalendar::start_run()
{
    if (!cameras_given)
        return;
    if (current)
        current->cancel = true;
    auto r = std::make_shared<run>();
    r->registry = db::servers::instance();
    r->now = clock->now();
    r->cameras = cameras;
    current = r;
    // One watcher per run, owned by the calendar: a run that was superseded still
    // hands in what it found; none is delivered once the calendar is gone.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, r] {
        watcher->deleteLater();
        for (const QDate& day : qAsConst(r->days)) {
            if (!archive_days.contains(day))
                archive_days.append(day);
        }
        data.set_archive_days(archive_days);
        emit archive_days_updated();
    });
    QFutureInterface<void> done;
    done.reportStarted();
    watcher->setFuture(done.future());
    QThreadPool::globalInstance()->start([r, done]() mutable {
        fetch_archive_days(r);
        done.reportFinished();
    });
}

void VCalendar::fetch_archive_days(const std::shared_ptr<run>& r)
{
    QMap<QString, bool> asked; // servers whose camera list this run has read
    QMap<common::camera::ident, qint64> quotas;
    for (const common::camera::ident& camera : qAsConst(r->cameras)) {
        if (r->cancel)
            return;
        if (!asked.contains(camera.server)) {
            db::server* server = r->registry ? r->registry->find(camera.server) : nullptr;
            if (!server)
                continue;
            asked.insert(camera.server, true);
            api::client* client = server->api();
            const QJsonArray list = client->getCameras(client->hasGetCamerasDevices());
            for (const QJsonValue& value : list) {
                if (!value.isObject())
                    continue;
                const QJsonObject object = value.toObject();
                const double seconds = object.value(QStringLiteral("Quota")).toDouble();
                const qint64 quota = seconds > 0 ? qint64(qMin(seconds, double(max_archive_days) * 86400)) : 0;
                const int id = object.value(QStringLiteral("CameraID")).toVariant().toInt();
                quotas.insert(common::camera::ident(camera.server, uint(id)), quota);
            }
        }
        const auto found = quotas.constFind(common::camera::ident(camera.server, camera.id));
        if (found == quotas.constEnd())
            continue;
        if (r->cancel)
            return;
        const QDate start = r->now.addSecs(-found.value()).date();
        for (QDate day = r->now.date(); day > start && !r->cancel; day = day.addDays(-1)) {
            if (!r->days.contains(day))
                r->days.append(day);
        }
    }
}
