#include "events/VAlarmMonitorPanel.h"

#include "core/utils/choice_lists.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QToolButton>

namespace {

const QSize icon_size(24, 24);

QToolButton* tool_button(QWidget* parent, const QString& name, const QString& icon, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setIconSize(icon_size);
    button->setAccessibleName(text);
    button->setToolTip(text);
    return button;
}

void tint_white(QToolButton* button)
{
    button->setIcon(utils::tint_icon(button->icon(), QColor(QStringLiteral("white")), icon_size));
}

} // namespace

VAlarmMonitorPanel::VAlarmMonitorPanel(QWidget* parent)
    : VTopFloatingPanel(parent)
    , grid_size(new QComboBox(this))
    , display_time(new QComboBox(this))
    , queue_info(new QLabel(this))
    , dropped_info(new QLabel(this))
    , next_events_btn(tool_button(this, QStringLiteral("next_events_btn"), QStringLiteral(":/svg/history.svg"),
                                  QStringLiteral("Следующие события")))
    , clear_events_btn(tool_button(this, QStringLiteral("clear_events_btn"), QStringLiteral(":/svg/delete.svg"),
                                   QStringLiteral("Очистить очередь событий")))
    , sound_info(new QLabel(QStringLiteral("Звук недоступен"), this))
    , sse_status(new QLabel(this))
    , settings_btn(tool_button(this, QStringLiteral("settings_btn"), QStringLiteral(":/svg/settings.svg"),
                               QStringLiteral("Настройки тревожного экрана")))
    , fullscreen_btn(tool_button(this, QStringLiteral("fullscreen_btn"), QStringLiteral(":/svg/fullscreen.svg"),
                                 QStringLiteral("Полноэкранный просмотр")))
{
    // The grid side travels as size_t, also through queued connections.
    qRegisterMetaType<size_t>("size_t");
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VAlarmMonitorPanel"));
    resize(800, 64);
    auto* main = new QHBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(6, 6, 6, 6);

    grid_size->setObjectName(QStringLiteral("grid_size"));
    grid_size->setMinimumWidth(130);
    grid_size->setAccessibleName(QStringLiteral("Размер сетки мониторинга"));
    main->addWidget(grid_size);
    display_time->setObjectName(QStringLiteral("display_time"));
    display_time->setMinimumWidth(120);
    display_time->setAccessibleName(QStringLiteral("Время отображения события"));
    main->addWidget(display_time);
    main->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    queue_info->setObjectName(QStringLiteral("queue_info"));
    main->addWidget(queue_info);
    dropped_info->setObjectName(QStringLiteral("dropped_info"));
    dropped_info->setToolTip(QStringLiteral("Очередь полна: старые события отброшены"));
    main->addWidget(dropped_info);
    main->addWidget(next_events_btn);
    main->addWidget(clear_events_btn);
    main->addItem(new QSpacerItem(313, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sound_info->setObjectName(QStringLiteral("sound_info"));
    sound_info->setToolTip(QStringLiteral("Звуки тревог не воспроизводятся: нет вывода звука"));
    main->addWidget(sound_info);
    sse_status->setObjectName(QStringLiteral("sse_status"));
    sse_status->setAlignment(Qt::AlignCenter);
    main->addWidget(sse_status);
    main->addWidget(settings_btn);
    fullscreen_btn->setCheckable(true);
    main->addWidget(fullscreen_btn);
    QMetaObject::connectSlotsByName(this);

    for (QToolButton* button : {clear_events_btn, fullscreen_btn, next_events_btn, settings_btn})
        tint_white(button);
    set_sse_status(db::events::manager::instance()->is_sse_connected(QString()));
    set_queue_count(0);
    set_dropped_count(0);
    set_sound_lost(false);
    utils::fill_combo(display_time, utils::duration_items, false);
    utils::fill_combo(grid_size, utils::grid_side_items, false);
}

void VAlarmMonitorPanel::set_queue_count(qint64 count)
{
    const bool shown = count != 0;
    clear_events_btn->setVisible(shown);
    next_events_btn->setVisible(shown);
    queue_info->setVisible(shown);
    queue_info->setText(QStringLiteral("Событий в очереди: %1").arg(count));
}

void VAlarmMonitorPanel::set_dropped_count(qint64 count)
{
    dropped_info->setVisible(count != 0);
    dropped_info->setText(QStringLiteral("Отброшено событий: %1").arg(count));
}

void VAlarmMonitorPanel::set_sound_lost(bool lost)
{
    sound_info->setVisible(lost);
}

void VAlarmMonitorPanel::set_sse_status(bool connected)
{
    sse_status->setProperty("online", connected);
    utils::repolish(sse_status);
    const QString icon = connected ? QStringLiteral(":svg/connection_ok.svg") : QStringLiteral(":svg/connection_lost.svg");
    sse_status->setPixmap(QIcon(icon).pixmap(icon_size));
    sse_status->setToolTip(connected ? QStringLiteral("Сервер событий подключен")
                                     : QStringLiteral("Подключение к серверу событий не установлено"));
}

void VAlarmMonitorPanel::set_selection(uint side, uint seconds)
{
    utils::select_combo_item(display_time, utils::duration_items, QVariant(int(seconds)));
    utils::select_combo_item(grid_size, utils::grid_side_items, QVariant(int(side)));
}

void VAlarmMonitorPanel::setFullscreenChecked(bool checked)
{
    fullscreen_btn->setChecked(checked);
}

void VAlarmMonitorPanel::on_clear_events_btn_clicked()
{
    emit clear_events();
}

void VAlarmMonitorPanel::on_display_time_activated(int index)
{
    emit display_time_changed(uint(display_time->itemData(index).toInt()));
}

void VAlarmMonitorPanel::on_grid_size_activated(int index)
{
    emit grid_changed(size_t(grid_size->itemData(index).toInt()));
}

void VAlarmMonitorPanel::on_next_events_btn_clicked()
{
    emit next_events();
}

void VAlarmMonitorPanel::on_settings_btn_clicked()
{
    emit settings();
}

void VAlarmMonitorPanel::on_fullscreen_btn_clicked()
{
    emit fullscreen(fullscreen_btn->isChecked());
}
