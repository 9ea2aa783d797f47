#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"

#include "core/utils/choice_lists.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"
#include "events/camera_events_proxy.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/form_parts.h"
#include "settings_ui/pages/rule_pairs.h"
#include "widgets/VSearch.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace settings::pages {

using namespace form;

namespace {

// A labelled row: the label, an expanding spacer, the box.
QComboBox* combo_row(QWidget* parent, QBoxLayout* main, const char* layout_name, const char* label_name,
                     const QString& text, const char* box_name, const QString& accessible)
{
    QHBoxLayout* layout = row(layout_name, 8);
    layout->addWidget(label(parent, label_name, text));
    add_stretch(layout);
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(box_name));
    box->setAccessibleName(accessible);
    layout->addWidget(box);
    main->addLayout(layout);
    return box;
}

} // namespace

VSettingsPageAlarmMonitor::VSettingsPageAlarmMonitor(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::alarm_monitor, parent)
    , rule_tree(models::camera_events::priority)
{
    setup_ui();
    setup_styling(QStringLiteral("ТЭ"), QString::fromLatin1(metaObject()->className()));
    settings::manager::instance()->subscribe(this);
    filter->setModel(rule_tree.proxy);
    filter->header()->setStretchLastSection(false);
    filter->header()->setSectionResizeMode(QHeaderView::Fixed);
    enable_sound->setChecked(false);
    on_enable_sound_stateChanged(Qt::Unchecked);
}

void VSettingsPageAlarmMonitor::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageAlarmMonitor"));
    resize(800, 600);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* instance_row = row("instance_layout", 8);
    instance = new QComboBox(this);
    instance->setObjectName(QStringLiteral("instance"));
    instance->setMaximumWidth(instance_max_width);
    instance->setAccessibleName(QStringLiteral("Тревожный монитор"));
    utils::elide_combo_entries(instance);
    instance_row->addWidget(instance);
    add_stretch(instance_row);
    main->addLayout(instance_row);

    grid = combo_row(this, main, "grid_layout", "grid_l", QStringLiteral("Размер сетки:"), "grid",
                     QStringLiteral("Размер сетки"));
    queue_time = combo_row(this, main, "queue_time_layout", "queue_time_l",
                           QStringLiteral("Время актуальности событий в очереди:"), "queue_time",
                           QStringLiteral("Время удержания события в очереди"));
    display_time = combo_row(this, main, "display_time_layout", "display_time_l",
                             QStringLiteral("Время отображения камеры на экране:"), "display_time",
                             QStringLiteral("Время отображения события"));

    QHBoxLayout* sound_row = row("sound_layout", 8);
    enable_sound = new QCheckBox(QStringLiteral("Звуковое уведомление"), this);
    enable_sound->setObjectName(QStringLiteral("enable_sound"));
    enable_sound->setAccessibleName(QStringLiteral("Звуковое оповещение"));
    sound_row->addWidget(enable_sound);
    play_sound = new QToolButton(this);
    play_sound->setObjectName(QStringLiteral("play_sound"));
    play_sound->setIcon(QIcon(QStringLiteral(":/svg/play.svg")));
    play_sound->setText(QStringLiteral("..."));
    play_sound->setAccessibleName(QStringLiteral("Прослушать звук оповещения"));
    sound_row->addWidget(play_sound);
    sound = new QLineEdit(this);
    sound->setObjectName(QStringLiteral("sound"));
    sound->setAccessibleName(QStringLiteral("Файл звука оповещения"));
    sound_row->addWidget(sound, 1);
    select_sound = new QPushButton(QStringLiteral("Обзор…"), this);
    select_sound->setObjectName(QStringLiteral("select_sound"));
    select_sound->setAccessibleName(QStringLiteral("Выбрать файл звука"));
    sound_row->addWidget(select_sound);
    main->addLayout(sound_row);

    main->addWidget(line(this, "h_line"));

    filter_search = new VSearch(this);
    filter_search->setObjectName(QStringLiteral("filter_search"));
    main->addWidget(filter_search);

    QHBoxLayout* header_row = row("filter_header_layout");
    header_row->addWidget(label(this, "l1", QStringLiteral("События")));
    QLabel* l2 = label(this, "l2", QStringLiteral("Приоритет"));
    l2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header_row->addWidget(l2);
    main->addLayout(header_row);

    filter = new QTreeView(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setFrameShape(QFrame::NoFrame);
    filter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filter->setSelectionMode(QAbstractItemView::NoSelection);
    filter->setUniformRowHeights(true);
    main->addWidget(filter);

    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageAlarmMonitor::load(const settings::user_settings& settings)
{
    instance->clear();
    shown = 0;
    monitors = settings.alarm_monitors;
    if (monitors.isEmpty())
        return;
    utils::fill_combo(grid, utils::grid_side_items, false);
    utils::fill_combo(display_time, utils::duration_items, false);
    utils::fill_combo(queue_time, utils::duration_hour_items, false);
    rule_tree.reload();
    for (const common::alarm_monitor& monitor : monitors)
        instance->addItem(monitor.name);
    on_instance_activated(0);
}

void VSettingsPageAlarmMonitor::save(settings::user_settings& settings)
{
    store_shown();
    settings.alarm_monitors = monitors;
}

void VSettingsPageAlarmMonitor::store_shown()
{
    if (shown < 0 || shown >= monitors.size())
        return;
    common::alarm_monitor& monitor = monitors[shown];
    monitor.display_time = int(display_time->currentData().toUInt());
    // The tree's filters, then the screen's own filters of pairs the tree has no row
    // for (a camera of a server not signed in now, a subject not offered): those stay.
    monitor.filter = with_unlisted(*rule_tree.source, rule_tree.source->save_priority_filter_setup(), monitor.filter);
    monitor.grid_side = int(grid->currentData().toUInt());
    monitor.sound.enabled = enable_sound->isChecked();
    monitor.sound.file = sound->text();
    monitor.valid_time = int(queue_time->currentData().toUInt());
}

void VSettingsPageAlarmMonitor::page_opened(int reason, const QVariant& data)
{
    if (reason != 0 || data.isNull())
        return;
    const int index = settings::manager::instance()->user_settings().alarm_monitor_index(data.toInt());
    if (index < 0 || index >= monitors.size()) {
        warning(QStringLiteral("page_opened"), QStringLiteral("Alarm monitor %1 not found").arg(data.toString()));
        return;
    }
    instance->setCurrentIndex(index);
    on_instance_activated(index);
}

bool VSettingsPageAlarmMonitor::page_enabled() const
{
    return !settings::manager::instance()->user_settings().alarm_monitors.isEmpty();
}

QString VSettingsPageAlarmMonitor::page_hint() const
{
    return page_enabled() ? QString() : QStringLiteral("Создайте тревожные экраны в боковой панели");
}

bool VSettingsPageAlarmMonitor::page_available() const
{
    return db::events::manager::instance()->is_sse_allowed();
}

int VSettingsPageAlarmMonitor::selected_monitor() const
{
    return shown >= 0 && shown < monitors.size() ? monitors.at(shown).id : -1;
}

void VSettingsPageAlarmMonitor::settings_updated(settings::notify event)
{
    if (event == settings::notify::extended_debug)
        rule_tree.reload();
}

void VSettingsPageAlarmMonitor::on_instance_activated(int index)
{
    if (index < 0 || index >= monitors.size())
        return;
    const int previous = shown;
    if (index != previous && isVisible())
        store_shown();
    shown = index;
    const common::alarm_monitor& monitor = monitors.at(index);
    utils::select_combo_item(display_time, utils::duration_items, monitor.display_time);
    utils::select_combo_item(grid, utils::grid_side_items, monitor.grid_side);
    utils::select_combo_item(queue_time, utils::duration_hour_items, monitor.valid_time);
    rule_tree.source->load_filter_setup(monitor.filter);
    rule_tree.proxy->invalidate();
    enable_sound->setChecked(monitor.sound.enabled);
    on_enable_sound_stateChanged(enable_sound->checkState());
    sound->setText(monitor.sound.file);
}

void VSettingsPageAlarmMonitor::on_enable_sound_stateChanged(int state)
{
    const bool on = state == Qt::Checked;
    play_sound->setEnabled(on);
    select_sound->setEnabled(on);
    sound->setEnabled(on);
}

void VSettingsPageAlarmMonitor::on_play_sound_clicked()
{
    ::notifications::play_sound(sound->text());
}

void VSettingsPageAlarmMonitor::on_select_sound_clicked()
{
    const QString chosen = ::notifications::choose_sound_file(sound->text(), this);
    if (!chosen.isEmpty())
        sound->setText(chosen);
}

void VSettingsPageAlarmMonitor::on_filter_search_searching(const QString& text)
{
    rule_tree.proxy->setFilterFixedString(text);
}

void VSettingsPageAlarmMonitor::showEvent(QShowEvent* event)
{
    settings::VSettingsPage::showEvent(event);
    if (event->spontaneous())
        return;
    QHeaderView* header = filter->header();
    header->resizeSection(0, width() - name_column_margin);
    for (int column = 1; column < models::camera_events::column_count; ++column)
        header->resizeSection(column, check_column_width);
}

} // namespace settings::pages
