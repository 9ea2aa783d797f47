#include "archive/VTimeline.h"

#include "core/utils/widgets.h"
#include "archive/SelectDateTimeDialog.h"
#include "archive/VTimelineController.h"
#include "archive/VTimelineFlow.h"
#include "archive/VZoomSlider.h"
#include "archive/dialog_placement.h"
#include "playback_controls/VSpeedSlider.h"
#include "settings/manager.h"
#include "widgets/VClickableLabel.h"

#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <climits>

// Outside any namespace: the resource's initialiser is declared where this runs.
static void init_timeline_svg()
{
    Q_INIT_RESOURCE(svg);
}

namespace {

const QSize icon_size(24, 24);

QPushButton* make_button(QWidget* parent, QBoxLayout* group, const char* name, const QString& icon, const QString& text)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    if (!icon.isEmpty())
        button->setIcon(QIcon(icon));
    button->setIconSize(icon_size);
    button->setAccessibleName(text);
    button->setToolTip(text);
    group->addWidget(button);
    return button;
}

QSpacerItem* expanding_spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

const QList<double>& VTimeline::zoom_levels()
{
    static const QList<double> levels{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    return levels;
}

int VTimeline::mode_for_width(int width)
{
    static const QList<QPair<int, int>> breakpoints{{-1, 0}, {1400, 1}, {1000, 2}};
    int mode = 0;
    for (const auto& point : breakpoints) {
        if (width < point.first)
            mode = point.second;
    }
    return mode;
}

VTimeline::VTimeline(QWidget* parent, settings::manager* settings)
    : QWidget(parent)
    , settings_(settings ? settings : settings::manager::instance())
{
    init_timeline_svg();
    build_layout();
    const QColor grey(QStringLiteral("#a5a5a6"));
    for (QPushButton* button : {next_sec_btn, online_btn, prev_sec_btn})
        button->setIcon(utils::tinted_disabled_icon(button->icon(), grey, icon_size));
    timeline->set_zoom_levels(zoom_levels());
    zoom->set_levels(zoom_levels());
    tooltips.insert(rev_play_btn, {rev_play_btn->toolTip(), QStringLiteral("Пауза")});
    tooltips.insert(play_pause_btn, {QStringLiteral("Воспроизведение"), play_pause_btn->toolTip()});

    controller_ = new VTimelineController(timeline, this);
    connect(controller_, &VTimelineController::bookmark_action, this, &VTimeline::bookmark_action);
    connect(controller_, &VTimelineController::date_time_selected, this, &VTimeline::date_time_selected);
    connect(controller_, &VTimelineController::rewind_process, this, &VTimeline::rewind_process);
    connect(controller_, &VTimelineController::rewind_mode, this, &VTimeline::rewind_mode);
    connect(controller_, &VTimelineController::pause, this, &VTimeline::pause);
    connect(controller_, &VTimelineController::online, this, &VTimeline::online);
    connect(controller_, &VTimelineController::archive, this, &VTimeline::archive);
    connect(controller_, &VTimelineController::need_events, this, &VTimeline::need_events);
    connect(controller_, &VTimelineController::need_records, this, &VTimeline::need_records);
    // The speed goes out before play, so that playback starts at it.
    connect(controller_, &VTimelineController::play, this, [this] {
        if (!speed->is_normal_speed())
            emit speed_changed(speed->speed());
    });
    connect(controller_, &VTimelineController::play, this, &VTimeline::play);
    connect(controller_, &VTimelineController::controls_changed, this, &VTimeline::mirror_controls);
    connect(timeline, &VTimelineFlow::current_time_string, this, &VTimeline::on_current_time_string);
    connect(timeline, &VTimelineFlow::zoom_changed, zoom, [this](uint value) { zoom->setValue(int(value)); });
    speed->setEnabled(false);
    set_buttons({calendar_btn, fullscreen_btn, events_btn}, action_btn);
    actions_menu = new QMenu(action_btn);
    connect(actions_menu, &QMenu::triggered, this, &VTimeline::actions_menu_triggered);
    settings_->subscribe(this);
    timeline->set_debug_overlay(settings_->extended_debug());
}

VTimeline::~VTimeline() = default;

void VTimeline::build_layout()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VTimeline"));
    resize(1200, 200);
    setMinimumWidth(700);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    timeline = new VTimelineFlow(this);
    timeline->setObjectName(QStringLiteral("timeline"));
    timeline->setAccessibleName(QStringLiteral("Шкала времени"));
    vertical->addWidget(timeline);

    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    row->setContentsMargins(8, 8, 8, 8);
    vertical->addLayout(row);

    auto* playback = new QHBoxLayout();
    playback->setObjectName(QStringLiteral("playback_btn_group"));
    playback->setSpacing(4);
    playback->setContentsMargins(0, 0, 0, 0);
    row->addLayout(playback);
    prev_sec_btn = make_button(this, playback, "prev_sec_btn", QStringLiteral(":/svg/timeline/frame_prev.svg"),
                               QStringLiteral("Назад на 1 сек."));
    rev_play_btn = make_button(this, playback, "rev_play_btn", QString(), QStringLiteral("Проигрывание назад"));
    rev_play_btn->setCheckable(true);
    play_pause_btn = make_button(this, playback, "play_pause_btn", QString(), QStringLiteral("Пауза"));
    play_pause_btn->setCheckable(true);
    play_pause_btn->setChecked(true);
    next_sec_btn = make_button(this, playback, "next_sec_btn", QStringLiteral(":/svg/timeline/frame_next.svg"),
                               QStringLiteral("Вперёд на 1 сек."));
    first_event_btn = make_button(this, playback, "first_event_btn", QStringLiteral(":/svg/timeline/first_event.svg"),
                                  QStringLiteral("Переход к первому событию"));
    prev_event_btn = make_button(this, playback, "prev_event_btn", QStringLiteral(":/svg/timeline/prev_event.svg"),
                                 QStringLiteral("Переход к предыдущему событию"));
    next_event_btn = make_button(this, playback, "next_event_btn", QStringLiteral(":/svg/timeline/next_event.svg"),
                                 QStringLiteral("Переход к следующему событию"));
    last_event_btn = make_button(this, playback, "last_event_btn", QStringLiteral(":/svg/timeline/last_event.svg"),
                                 QStringLiteral("Переход к последнему событию"));
    row->addItem(expanding_spacer());

    speed = new VSpeedSlider(this);
    speed->setObjectName(QStringLiteral("speed"));
    speed->setMinimumSize(160, 24);
    speed->setToolTip(QStringLiteral("Скорость воспроизведения"));
    row->addWidget(speed);
    row->addItem(expanding_spacer());

    online_info_group = new QHBoxLayout();
    online_info_group->setObjectName(QStringLiteral("online_info_group"));
    online_info_group->setSpacing(16);
    row->addLayout(online_info_group);
    online_btn = new QPushButton(this);
    online_btn->setObjectName(QStringLiteral("online_btn"));
    online_btn->setIcon(QIcon(QStringLiteral(":/svg/timeline/play_small.svg")));
    online_btn->setText(QStringLiteral("Онлайн"));
    online_btn->setAccessibleName(QStringLiteral("Перейти в онлайн"));
    online_info_group->addWidget(online_btn);
    datetime_label = new VClickableLabel(this);
    datetime_label->setObjectName(QStringLiteral("datetime_label"));
    datetime_label->setCursor(Qt::PointingHandCursor);
    online_info_group->addWidget(datetime_label);
    row->addItem(expanding_spacer());

    zoom = new VZoomSlider(this);
    zoom->setObjectName(QStringLiteral("zoom"));
    zoom->setMinimumSize(120, 24);
    zoom->setToolTip(QStringLiteral("Масштаб временной шкалы"));
    row->addWidget(zoom);
    row->addItem(expanding_spacer());

    auto* actions = new QHBoxLayout();
    actions->setObjectName(QStringLiteral("actions_btn_group"));
    actions->setSpacing(4);
    actions->setContentsMargins(0, 0, 0, actions->contentsMargins().bottom());
    row->addLayout(actions);
    calendar_btn = make_button(this, actions, "calendar_btn", QStringLiteral(":/svg/timeline/calendar.svg"),
                               QStringLiteral("Переход к дате"));
    calendar_btn->setProperty("collapse_tag", 3u);
    fullscreen_btn = make_button(this, actions, "fullscreen_btn", QStringLiteral(":/svg/timeline/fullscreen.svg"),
                                 QStringLiteral("Полноэкранный просмотр"));
    fullscreen_btn->setProperty("collapse_tag", 2u);
    events_btn = make_button(this, actions, "events_btn", QStringLiteral(":/svg/timeline/events.svg"),
                             QStringLiteral("Журнал событий"));
    events_btn->setProperty("collapse_tag", 1u);
    action_btn = make_button(this, actions, "action_btn", QStringLiteral(":/svg/timeline/actions.svg"),
                             QStringLiteral("Дополнительные действия"));
    action_btn->setToolTip(QString());
    QMetaObject::connectSlotsByName(this);
}

QDateTime VTimeline::current_date_time() const
{
    return controller_->current_date_time();
}

void VTimeline::collapse_buttons()
{
    collapse_step(true);
    first_event_btn->hide();
    last_event_btn->hide();
}

void VTimeline::setup_scale(const QDateTime& centre, uint span_seconds, const QSize&)
{
    controller_->setup_scale(centre, span_seconds);
}

void VTimeline::play_online()
{
    controller_->play_online();
}

void VTimeline::set_date_time(const QDateTime& time)
{
    controller_->set_date_time(time);
}

void VTimeline::switch_to_archive()
{
    controller_->switch_to_archive();
}

void VTimeline::switch_to_online()
{
    controller_->switch_to_online();
}

void VTimeline::set_translation_time(const QDateTime& time)
{
    translation = time;
    controller_->set_translation_time(time);
}

void VTimeline::set_max_speed(uint64_t max)
{
    max_ = max;
    speed->set_range(max);
}

bool VTimeline::is_playing() const
{
    return controller_->is_playing();
}

bool VTimeline::is_online() const
{
    return controller_->is_online();
}

common::camera::ident VTimeline::current_camera() const
{
    return controller_->current_camera();
}

int VTimeline::max_speed() const
{
    return int(qMin<uint64_t>(max_, uint64_t(INT_MAX)));
}

common::camera::ident_list VTimeline::cameras() const
{
    return controller_->cameras();
}

void VTimeline::set_cameras(const common::camera::ident_list& cameras)
{
    controller_->set_cameras(cameras);
}

void VTimeline::set_button_available(bool available)
{
    set_button_available(events_btn, available);
}

void VTimeline::update_datetime(QDateTime date_time)
{
    controller_->update_datetime(date_time);
}

void VTimeline::set_current_camera(common::camera::ident camera)
{
    controller_->set_current_camera(camera);
}

void VTimeline::add_sorted_events(uint camera_id, QMap<unsigned long long, QJsonObject>* events,
                                  common::camera::ident camera)
{
    controller_->add_sorted_events(camera_id, events, camera);
}

void VTimeline::add_sorted_records(common::camera::ident camera, QMap<unsigned long long, QJsonObject>* records,
                                   QDateTime, QDateTime)
{
    held_camera = camera;
    held = records;
    controller_->add_sorted_records(camera, records);
}

void VTimeline::actions_menu_triggered(QAction* action)
{
    switch (action ? action->data().toUInt() : 0u) {
    case 1:
        on_events_btn_clicked();
        break;
    case 2:
        emit fullscreen();
        break;
    case 3:
        open_date_time_dialog();
        break;
    default:
        break;
    }
}

void VTimeline::on_prev_sec_btn_clicked()
{
    controller_->step_second(false);
}

void VTimeline::on_rev_play_btn_clicked()
{
    controller_->toggle_play(true);
}

void VTimeline::on_play_pause_btn_clicked()
{
    controller_->toggle_play(false);
}

void VTimeline::on_next_sec_btn_clicked()
{
    controller_->step_second(true);
}

void VTimeline::on_first_event_btn_clicked() {}

void VTimeline::on_last_event_btn_clicked() {}

void VTimeline::on_prev_event_btn_clicked()
{
    controller_->previous_event();
}

void VTimeline::on_next_event_btn_clicked()
{
    controller_->next_event();
}

void VTimeline::on_online_btn_clicked()
{
    controller_->go_online();
}

void VTimeline::on_calendar_btn_clicked()
{
    open_date_time_dialog();
}

void VTimeline::on_datetime_label_clicked()
{
    open_date_time_dialog();
}

void VTimeline::on_fullscreen_btn_clicked()
{
    emit fullscreen();
}

void VTimeline::on_events_btn_clicked()
{
    emit events_button_clicked({controller_->current_camera()});
}

void VTimeline::on_action_btn_clicked()
{
    actions_menu->clear();
    for (QWidget* button : collapsed_buttons()) {
        auto* push = qobject_cast<QPushButton*>(button);
        QAction* action = actions_menu->addAction(push ? push->icon() : QIcon(), button->toolTip());
        action->setData(collapse_tag(button));
    }
    actions_menu->popup(action_btn->mapToGlobal(QPoint(0, action_btn->height())));
}

void VTimeline::on_rev_play_btn_toggled(bool checked)
{
    flip_tooltip(rev_play_btn, checked);
}

void VTimeline::on_play_pause_btn_toggled(bool checked)
{
    flip_tooltip(play_pause_btn, checked);
}

void VTimeline::flip_tooltip(QAbstractButton* button, bool checked)
{
    const auto pair = tooltips.value(button);
    button->setToolTip(checked ? pair.second : pair.first);
}

void VTimeline::on_speed_speedChanged(double value)
{
    emit speed_changed(value);
}

void VTimeline::on_zoom_valueChanged(int value)
{
    timeline->set_zoom(value);
}

void VTimeline::on_current_time_string(QString text)
{
    datetime_label->setText(text);
    place_date_label();
}

void VTimeline::place_date_label()
{
    if (mode_ == 1) {
        const int advance = QFontMetrics(datetime_label->font()).horizontalAdvance(datetime_label->text());
        datetime_label->move(width() / 2 - advance - 16, 2);
        datetime_label->adjustSize();
        online_btn->move(datetime_label->x() - online_btn->width() - 16, 2);
    } else if (mode_ == 2) {
        online_btn->move(10, 10);
        datetime_label->move(online_btn->width() + 26, 10);
        datetime_label->adjustSize();
    }
    // Standing over the scale in the narrower forms, the two leave it no text
    // beneath them.
    QVector<QRect> over;
    if (mode_ != 0) {
        for (QWidget* widget : {static_cast<QWidget*>(online_btn), static_cast<QWidget*>(datetime_label)}) {
            if (!widget->isHidden())
                over << QRect(timeline->mapFrom(this, widget->pos()), widget->size());
        }
    }
    timeline->set_covered(over);
}

void VTimeline::settings_updated(settings::notify event)
{
    if (event == settings::notify::extended_debug)
        timeline->set_debug_overlay(settings_->extended_debug());
}

void VTimeline::mirror_controls()
{
    const bool playing = controller_->is_playing();
    const bool reverse = controller_->is_reverse();
    const bool online = controller_->is_online();
    rev_play_btn->setChecked(playing && reverse);
    play_pause_btn->setChecked(playing && !reverse);
    online_btn->setEnabled(!online);
    next_sec_btn->setEnabled(!online);
    speed->setEnabled(!online);
    if (online)
        speed->reset_speed();
}

void VTimeline::open_date_time_dialog()
{
    if (dialog)
        return;
    const QPointer<VTimeline> self(this);
    auto* opened = new SelectDateTimeDialog(timeline->position(), this);
    dialog = opened;
    opened->setWindowFlags(Qt::Popup);
    opened->set_cameras(controller_->cameras());
    opened->show();
    opened->move(archive::dialog_position(QCursor::pos(), opened->size(), QRect(), false));
    const int result = opened->exec();
    // The bar (and the dialog with it) may have gone while the dialog ran.
    if (!self)
        return;
    if (dialog && result == QDialog::Accepted) {
        const QDateTime t = dialog->selected_date_time();
        if (timeline->live_time() < t) {
            // As the online button: play goes out before the live request, so a
            // paused grid plays again, live, and the play button agrees with it.
            controller_->go_online();
        } else if (t.isValid()) {
            emit date_time_selected(t, false);
            controller_->switch_to_archive();
        }
    }
    delete dialog.data();
    dialog = nullptr;
}

void VTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int next = mode_for_width(event->size().width());
    if (next != mode_)
        apply_mode(next);
}

void VTimeline::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    apply_mode(mode_for_width(width()));
}

void VTimeline::apply_mode(int next)
{
    mode_ = next;
    if (mode_ == 0) {
        if (placeholder_btn) {
            delete online_info_group->replaceWidget(placeholder_btn, online_btn);
            delete online_info_group->replaceWidget(placeholder_label, datetime_label);
            delete placeholder_btn;
            delete placeholder_label;
            placeholder_btn = nullptr;
            placeholder_label = nullptr;
            online_btn->setMaximumHeight(QWIDGETSIZE_MAX);
            datetime_label->setMinimumHeight(0);
        }
    } else if (!placeholder_btn) {
        placeholder_btn = new QPushButton(this);
        placeholder_btn->hide();
        placeholder_label = new QLabel(this);
        placeholder_label->hide();
        delete online_info_group->replaceWidget(online_btn, placeholder_btn);
        delete online_info_group->replaceWidget(datetime_label, placeholder_label);
        online_btn->setMaximumHeight(24);
        datetime_label->setMinimumHeight(24);
    }
    collapse_step(mode_ == 2);
    setFixedHeight(mode_ == 0 ? 110 : 140);
    place_date_label();
}

SelectDateTimeDialog* VTimeline::date_time_dialog() const
{
    return dialog.data();
}
