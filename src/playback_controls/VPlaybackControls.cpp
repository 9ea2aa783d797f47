#include "playback_controls/VPlaybackControls.h"

#include "core/utils/widgets.h"
#include "playback_controls/speeds.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_playback_svg()
{
    Q_INIT_RESOURCE(svg);
}

namespace {

const QSize button_size(32, 32);
const QSize controls_icon_size(24, 24);

QPushButton* make_button(QWidget* parent, const char* name, const QString& icon, const QString& text)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(button_size);
    button->setMaximumSize(button_size);
    if (!icon.isEmpty())
        button->setIcon(QIcon(icon));
    button->setIconSize(controls_icon_size);
    button->setAccessibleName(text);
    button->setToolTip(text);
    return button;
}

// White while enabled, grey while disabled.
void two_colour(QPushButton* button)
{
    const QIcon white = utils::tint_icon(button->icon(), QColor(QStringLiteral("white")), controls_icon_size);
    button->setIcon(utils::tinted_disabled_icon(white, QColor(QStringLiteral("#a5a5a6")), controls_icon_size));
}

} // namespace

const QVector<QPair<QString, double>>& VPlaybackControls::speed_table()
{
    static const QVector<QPair<QString, double>> table{
        {QStringLiteral("×1/16"), 0.0625}, {QStringLiteral("×1/8"), 0.125}, {QStringLiteral("×1/4"), 0.25},
        {QStringLiteral("×1/2"), 0.5},     {QStringLiteral("×1"), 1.0},     {QStringLiteral("×2"), 2.0},
        {QStringLiteral("×4"), 4.0},       {QStringLiteral("×8"), 8.0},     {QStringLiteral("×16"), 16.0}};
    return table;
}

VPlaybackControls::VPlaybackControls(QWidget* parent)
    : QWidget(parent)
{
    init_playback_svg();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VPlaybackControls"));
    resize(184, 32);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);

    prev_event_btn = make_button(this, "prev_event_btn", QStringLiteral(":/svg/timeline/prev_event.svg"),
                                 QStringLiteral("Переход к предыдущему событию"));
    prev_sec_btn = make_button(this, "prev_sec_btn", QStringLiteral(":/svg/timeline/frame_prev.svg"),
                               QStringLiteral("Назад на 1 сек."));
    rev_play_btn = make_button(this, "rev_play_btn", QString(), QStringLiteral("Проигрывание назад"));
    rev_play_btn->setCheckable(true);
    speed_btn = make_button(this, "speed_btn", QString(), QStringLiteral("Скорость воспроизведения"));
    speed_btn->setText(QStringLiteral("×1"));
    play_pause_btn = make_button(this, "play_pause_btn", QString(), QStringLiteral("Пауза"));
    play_pause_btn->setCheckable(true);
    play_pause_btn->setChecked(true);
    next_sec_btn = make_button(this, "next_sec_btn", QStringLiteral(":/svg/timeline/frame_next.svg"),
                               QStringLiteral("Вперёд на 1 сек."));
    next_event_btn = make_button(this, "next_event_btn", QStringLiteral(":/svg/timeline/next_event.svg"),
                                 QStringLiteral("Переход к следующему событию"));
    online_btn = make_button(this, "online_btn", QStringLiteral(":/svg/player_timeline_online.svg"),
                             QStringLiteral("Онлайн"));
    for (QPushButton* button : {prev_event_btn, prev_sec_btn, rev_play_btn, speed_btn, play_pause_btn, next_sec_btn,
                                next_event_btn})
        layout->addWidget(button);
    layout->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addWidget(online_btn);
    QMetaObject::connectSlotsByName(this);

    for (QPushButton* button : {prev_event_btn, next_event_btn, online_btn})
        two_colour(button);
    set_compact(true);
}

void VPlaybackControls::set_compact(bool on)
{
    compact = on;
    prev_sec_btn->setVisible(!on);
    next_sec_btn->setVisible(!on);
}

void VPlaybackControls::set_playing(bool playing)
{
    play_pause_btn->setChecked(playing);
}

void VPlaybackControls::set_reverse_playing(bool playing)
{
    rev_play_btn->setChecked(playing);
}

void VPlaybackControls::set_online_enabled(bool enabled)
{
    online_btn->setEnabled(enabled);
}

void VPlaybackControls::set_speed_enabled(bool enabled)
{
    speed_btn->setEnabled(enabled);
}

void VPlaybackControls::set_speed(double value)
{
    current_speed = value;
    for (const auto& entry : speed_table()) {
        if (controls::same_speed(entry.second, value)) {
            speed_btn->setText(entry.first);
            return;
        }
    }
}

void VPlaybackControls::on_prev_event_btn_clicked()
{
    emit prev_event_clicked();
}

void VPlaybackControls::on_next_event_btn_clicked()
{
    emit next_event_clicked();
}

void VPlaybackControls::on_prev_sec_btn_clicked()
{
    emit prev_sec_clicked();
}

void VPlaybackControls::on_next_sec_btn_clicked()
{
    emit next_sec_clicked();
}

void VPlaybackControls::on_play_pause_btn_clicked()
{
    emit play_pause_clicked();
}

void VPlaybackControls::on_rev_play_btn_clicked()
{
    emit rev_play_clicked();
}

void VPlaybackControls::on_online_btn_clicked()
{
    emit online_clicked();
}

void VPlaybackControls::on_speed_btn_clicked()
{
    auto* menu = new QMenu(this);
    for (const auto& entry : speed_table()) {
        QAction* action = menu->addAction(entry.first);
        action->setCheckable(true);
        action->setChecked(controls::same_speed(entry.second, current_speed));
        const double speed = entry.second;
        connect(action, &QAction::triggered, this, [this, speed] { choose_speed(speed); });
    }
    QPointer<QMenu> guard(menu);
    menu->exec(speed_btn->mapToGlobal(QPoint(0, speed_btn->height())));
    delete guard.data(); // null when the controls went away meanwhile
}

void VPlaybackControls::choose_speed(double speed)
{
    set_speed(speed);
    emit speed_changed(speed);
}

void VPlaybackControls::on_play_pause_btn_toggled(bool checked)
{
    play_pause_btn->setToolTip(checked ? QStringLiteral("Пауза") : QStringLiteral("Воспроизведение"));
}

void VPlaybackControls::on_rev_play_btn_toggled(bool checked)
{
    rev_play_btn->setToolTip(checked ? QStringLiteral("Пауза") : QStringLiteral("Проигрывание назад"));
}
