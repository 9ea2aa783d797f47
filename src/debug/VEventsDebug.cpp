#include "debug/VEventsDebug.h"

#include "core/utils/combo_helpers.h"
#include "core/utils/desktop.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"
#include "debug/VEventsDebugDelegate.h"
#include "settings/manager.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableView>

VEventsDebug::VEventsDebug(QWidget* parent, settings::manager* settings, db::events::manager* events)
    : QDialog(parent)
    , settings_source(settings ? settings : settings::manager::instance())
    , events_source(events ? events : db::events::manager::instance())
{
    setup_ui();
    filter.setSourceModel(&model);
    table->setModel(&filter);
    table->setItemDelegateForColumn(3, new VEventsDebugDelegate(this));
    for (int section = 0; section < 5; ++section)
        table->horizontalHeader()->setSectionResizeMode(section, QHeaderView::Fixed);
    setStyleSheet(utils::load_stylesheet(QStringLiteral("debug/VEventsDebug"), true));
    model.set_icon_size(icon_size);
    table->verticalHeader()->setMinimumSectionSize(icon_size);
    table->verticalHeader()->setDefaultSectionSize(icon_size);
    QMetaObject::connectSlotsByName(this);
}

void VEventsDebug::setup_ui()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VEventsDebug"));
    resize(787, 403);
    setWindowTitle(tr("События"));

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(8, 8, 8, 8);

    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(8);
    enable = new QCheckBox(tr("Захват"), this);
    enable->setObjectName(QStringLiteral("enable"));
    top_layout->addWidget(enable);
    top_layout->addSpacerItem(new QSpacerItem(48, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    type_l = new QLabel(tr("Отображение событий:"), this);
    type_l->setObjectName(QStringLiteral("type_l"));
    top_layout->addWidget(type_l);
    type = new QComboBox(this);
    type->setObjectName(QStringLiteral("type"));
    type->addItems({tr("Все"), tr("Подключения"), tr("События"), tr("SSE")});
    top_layout->addWidget(type);
    counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("counter"));
    top_layout->addWidget(counter);
    top_layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sse_status = new QLabel(this);
    sse_status->setObjectName(QStringLiteral("sse_status"));
    sse_status->setAlignment(Qt::AlignCenter);
    top_layout->addWidget(sse_status);
    clear_btn = new QPushButton(tr("Очистить"), this);
    clear_btn->setObjectName(QStringLiteral("clear_btn"));
    top_layout->addWidget(clear_btn);
    main->addLayout(top_layout);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setFrameShape(QFrame::NoFrame);
    table->setFrameShadow(QFrame::Plain);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setDragDropOverwriteMode(false);
    table->setDropIndicatorShown(false);
    table->setAlternatingRowColors(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setGridStyle(Qt::NoPen);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // The picture column is as narrow as the smallest row height.
    table->horizontalHeader()->setMinimumSectionSize(32);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(96);
    main->addWidget(table);

    auto* bottom_layout = new QHBoxLayout();
    bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    bottom_layout->setSpacing(8);
    scroll = new QCheckBox(tr("Прокручивать"), this);
    scroll->setObjectName(QStringLiteral("scroll"));
    bottom_layout->addWidget(scroll);
    only_useful = new QCheckBox(tr("Только полезные"), this);
    only_useful->setObjectName(QStringLiteral("only_useful"));
    only_useful->setChecked(true);
    bottom_layout->addWidget(only_useful);
    sound = new QCheckBox(tr("Звук"), this);
    sound->setObjectName(QStringLiteral("sound"));
    bottom_layout->addWidget(sound);
    icon_size_box = new QSpinBox(this);
    icon_size_box->setObjectName(QStringLiteral("icon_size"));
    icon_size_box->setRange(32, 160);
    icon_size_box->setSingleStep(16);
    icon_size_box->setValue(96);
    icon_size_box->setSuffix(tr(" пикс."));
    bottom_layout->addWidget(icon_size_box);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    bottom_layout->addWidget(buttons);
    main->addLayout(bottom_layout);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void VEventsDebug::addSortedEvents(int cameraID, QMap<unsigned long long, QJsonObject>* events)
{
    if (!capture || !events)
        return;
    for (auto it = events->cbegin(); it != events->cend(); ++it)
        model.append(std::make_shared<VEventsDebugModel::record_event>(cameraID, it.value()));
    update_counter();
    scroll_if_following();
}

void VEventsDebug::sse_connection(QString server, bool connected)
{
    model.append(std::make_shared<VEventsDebugModel::record_connection>(server, connected));
    update_counter();
    set_sse_status(connected);
    scroll_if_following();
}

void VEventsDebug::set_sse_status(bool good)
{
    sse_status->setProperty("online", good);
    utils::repolish(sse_status);
    const QIcon icon(good ? QStringLiteral(":svg/connection_ok.svg") : QStringLiteral(":svg/connection_lost.svg"));
    sse_status->setPixmap(icon.pixmap(QSize(24, 24)));
    sse_status->setToolTip(good ? tr("Сервер событий подключен") : tr("Подключение к серверу событий не установлено"));
}

void VEventsDebug::sse_event(QString server, db::events::event_ptr event)
{
    if (!capture || !event)
        return;
    if (only_useful->isChecked() && !events_source->is_subject_known(event))
        return;
    model.append(std::make_shared<VEventsDebugModel::record_sse>(server, event));
    update_counter();
    if (event->image_size().isValid() && sound->isChecked())
        utils::play_alarm_sound();
    scroll_if_following();
}

void VEventsDebug::update_counter()
{
    counter->setText(QStringLiteral("%L1").arg(filter.rowCount()));
}

void VEventsDebug::scroll_if_following()
{
    if (scroll->isChecked())
        table->scrollToBottom();
}

void VEventsDebug::update_column_widths()
{
    const int s = icon_size;
    const int w = table->width();
    table->setColumnWidth(0, 48);
    table->setColumnWidth(1, s < 48 ? 144 : 96);
    table->setColumnWidth(2, s);
    const int rest = qMax(300, s < 48 ? w - 224 - s : w - 176 - s);
    const int q = rest / 4;
    table->setColumnWidth(3, 3 * q);
    table->setColumnWidth(4, q);
}

void VEventsDebug::store_option(const std::function<void(settings::debug_settings&)>& change)
{
    settings::debug_settings copy = settings_source->debug_settings();
    if (copy.read_only(false) || copy.windows.read_only(false) || copy.windows.events.read_only(true))
        return;
    change(copy);
    settings_source->set_debug_settings(copy);
}

void VEventsDebug::on_enable_stateChanged(int state)
{
    capture = state == Qt::Checked;
    store_option([state](settings::debug_settings& s) { s.windows.events.enabled = state == Qt::Checked; });
}

void VEventsDebug::on_type_currentIndexChanged(int value)
{
    if (uint(value) != filter.type) {
        filter.type = uint(value);
        filter.invalidate();
    }
    update_counter();
    store_option([value](settings::debug_settings& s) { s.windows.events.filter = value; });
}

void VEventsDebug::on_icon_size_valueChanged(int value)
{
    icon_size = value;
    model.set_icon_size(value);
    table->verticalHeader()->setMinimumSectionSize(value);
    table->verticalHeader()->setDefaultSectionSize(value);
    update_column_widths();
    store_option([value](settings::debug_settings& s) { s.windows.events.height = value; });
}

void VEventsDebug::on_scroll_stateChanged(int state)
{
    if (state == Qt::Checked)
        table->scrollToBottom();
    store_option([state](settings::debug_settings& s) { s.windows.events.scroll = state == Qt::Checked; });
}

void VEventsDebug::on_sound_stateChanged(int state)
{
    store_option([state](settings::debug_settings& s) { s.windows.events.sound = state == Qt::Checked; });
}

void VEventsDebug::on_only_useful_stateChanged(int state)
{
    store_option([state](settings::debug_settings& s) { s.windows.events.useful_only = state == Qt::Checked; });
}

void VEventsDebug::on_clear_btn_clicked()
{
    model.clear();
    update_counter();
}

void VEventsDebug::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const settings::debug_settings::windows_::events_ options = settings_source->debug_settings().windows.events;
    enable->setChecked(options.enabled);
    if (uint(options.filter) < 4)
        type->setCurrentIndex(options.filter);
    if (utils::spin_box_accepts(icon_size_box, options.height))
        icon_size_box->setValue(options.height);
    scroll->setChecked(options.scroll);
    sound->setChecked(options.sound);
    only_useful->setChecked(options.useful_only);
}

void VEventsDebug::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    update_column_widths();
}
