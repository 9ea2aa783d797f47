#include "settings_ui/pages/VSettingsPageEvents.h"

#include "core/utils/choice_lists.h"
#include "db/events/manager.h"
#include "events/camera_events_proxy.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/form_parts.h"
#include "settings_ui/pages/rule_pairs.h"
#include "widgets/VSearch.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractItemView>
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

VSettingsPageEvents::VSettingsPageEvents(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::events, parent)
    , rule_tree(models::camera_events::targets)
{
    setup_ui();
    setup_styling(QStringLiteral("События"), QString::fromLatin1(metaObject()->className()));
    settings::manager::instance()->subscribe(this);
    notifications->setModel(rule_tree.proxy);
    notifications->header()->setStretchLastSection(false);
    notifications->header()->setSectionResizeMode(QHeaderView::Fixed);
}

void VSettingsPageEvents::setup_ui()
{
    setObjectName(QStringLiteral("VSettingsPageEvents"));
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* time_row = row("popup_display_time_layout", 8);
    time_row->addWidget(
        label(this, "popup_display_time_l", QStringLiteral("Время отображения всплывающих уведомлений:")));
    add_stretch(time_row);
    popup_display_time = new QComboBox(this);
    popup_display_time->setObjectName(QStringLiteral("popup_display_time"));
    popup_display_time->setAccessibleName(QStringLiteral("Время показа всплывающих уведомлений"));
    time_row->addWidget(popup_display_time);
    main->addLayout(time_row);

    QHBoxLayout* sound_row = row("sound_notification_layout", 8);
    sound_notification = new QLineEdit(this);
    sound_notification->setObjectName(QStringLiteral("sound_notification"));
    sound_notification->setAccessibleName(QStringLiteral("Файл звукового уведомления"));
    sound_notification->setPlaceholderText(QStringLiteral("Выберите файл для звуковых уведомлений"));
    sound_row->addWidget(sound_notification);
    sound_notification_select_btn = new QPushButton(QStringLiteral("Обзор…"), this);
    sound_notification_select_btn->setObjectName(QStringLiteral("sound_notification_select_btn"));
    sound_notification_select_btn->setAccessibleName(QStringLiteral("Выбрать файл уведомления"));
    sound_row->addWidget(sound_notification_select_btn);
    sound_notification_play_btn = new QToolButton(this);
    sound_notification_play_btn->setObjectName(QStringLiteral("sound_notification_play_btn"));
    sound_notification_play_btn->setIcon(QIcon(QStringLiteral(":/svg/play.svg")));
    sound_notification_play_btn->setText(QStringLiteral("..."));
    sound_notification_play_btn->setAccessibleName(QStringLiteral("Прослушать уведомление"));
    sound_row->addWidget(sound_notification_play_btn);
    main->addLayout(sound_row);
    main->addWidget(line(this, "h_line"));

    search = new VSearch(this);
    search->setObjectName(QStringLiteral("search"));
    main->addWidget(search);

    auto* notifications_layout = new QVBoxLayout();
    notifications_layout->setObjectName(QStringLiteral("notifications_layout"));
    notifications_layout->setSpacing(8);
    QHBoxLayout* header_row = row("notifications_header_layout");
    header_row->addWidget(label(this, "notifications_header_l1", QStringLiteral("События")));
    QLabel* l2 = label(this, "notifications_header_l2", QStringLiteral("Уведомление"));
    l2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header_row->addWidget(l2);
    notifications_layout->addLayout(header_row);
    notifications = new QTreeView(this);
    notifications->setObjectName(QStringLiteral("notifications"));
    notifications->setFrameShape(QFrame::NoFrame);
    notifications->setEditTriggers(QAbstractItemView::NoEditTriggers);
    notifications->setSelectionMode(QAbstractItemView::NoSelection);
    notifications->setUniformRowHeights(true);
    notifications_layout->addWidget(notifications);
    main->addLayout(notifications_layout);

    QMetaObject::connectSlotsByName(this);
}

void VSettingsPageEvents::load(const settings::user_settings& settings)
{
    rule_tree.reload();
    utils::fill_combo(popup_display_time, utils::duration_items, false);
    utils::select_combo_item(popup_display_time, utils::duration_items, settings.events.notifications.display_time);
    sound_notification->setText(settings.events.notifications.sound);
    rule_tree.source->load_filter_setup(settings.events.notifications.filter);
}

void VSettingsPageEvents::save(settings::user_settings& settings)
{
    settings.events.notifications.display_time = int(popup_display_time->currentData().toUInt());
    if (db::events::manager::instance()->is_sse_allowed()) {
        // The tree's rules, then the stored rules of pairs the tree has no row for (a
        // camera of a server not signed in now, a subject not listed): those stay.
        settings.events.notifications.filter = with_unlisted(
            *rule_tree.source, rule_tree.source->save_targets_filter_setup(), settings.events.notifications.filter);
    }
    settings.events.notifications.sound = sound_notification->text();
}

bool VSettingsPageEvents::page_available() const
{
    return db::events::manager::instance()->is_sse_allowed();
}

void VSettingsPageEvents::settings_updated(settings::notify event)
{
    if (event == settings::notify::extended_debug)
        rule_tree.reload();
}

void VSettingsPageEvents::on_search_searching(const QString& text)
{
    rule_tree.proxy->setFilterFixedString(text);
}

void VSettingsPageEvents::on_sound_notification_select_btn_clicked()
{
    const QString chosen = ::notifications::choose_sound_file(sound_notification->text(), this);
    if (!chosen.isEmpty())
        sound_notification->setText(chosen);
}

void VSettingsPageEvents::on_sound_notification_play_btn_clicked()
{
    ::notifications::play_sound(sound_notification->text());
}

void VSettingsPageEvents::showEvent(QShowEvent* event)
{
    settings::VSettingsPage::showEvent(event);
    QHeaderView* header = notifications->header();
    header->resizeSection(0, width() - name_column_margin);
    for (int column = 1; column < models::camera_events::column_count; ++column)
        header->resizeSection(column, check_column_width);
}

} // namespace settings::pages
