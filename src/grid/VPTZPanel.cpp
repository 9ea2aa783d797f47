#include "grid/VPTZPanel.h"

#include "grid/player_icons.h"
#include "widgets/VHoldButton.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStyleOption>


namespace {

template <typename Button>
Button* make_button(Button* button, const char* name, const char* icon, const QString& tooltip,
                    const QString& accessible)
{
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(VPTZPanel::button_side, VPTZPanel::button_side);
    button->setIconSize(QSize(VPTZPanel::icon_side, VPTZPanel::icon_side));
    button->setIcon(QIcon(QLatin1String(icon)));
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    if (!accessible.isEmpty())
        button->setAccessibleName(accessible);
    return button;
}

QIcon white_icon(const QIcon& icon, int side)
{
    QPixmap pixmap = icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), Qt::white);
    }
    return QIcon(pixmap);
}

} // namespace

VPTZPanel::VPTZPanel(QWidget* parent, utils::clock* clock)
    : QWidget(parent)
{
    init_player_button_icons();
    setObjectName(QStringLiteral("VPTZPanel"));
    resize(panel_side, panel_side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(panel_side, panel_side);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(8, 8, 8, 8);

    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setSpacing(0);
    move_group = new QWidget(this);
    move_group->setObjectName(QStringLiteral("move_group"));
    auto* move_grid = new QGridLayout(move_group);
    move_grid->setObjectName(QStringLiteral("move_grid"));
    move_grid->setSpacing(4);
    move_grid->setContentsMargins(0, 0, 0, 0);
    auto* up_btn = make_button(new VHoldButton(move_group, clock), "up_btn", ":/svg/ptz/arrow_up.svg",
                               QStringLiteral("Вверх"), QString());
    auto* left_btn = make_button(new VHoldButton(move_group, clock), "left_btn",
                                 ":/svg/ptz/arrow_left.svg", QStringLiteral("Влево"), QString());
    auto* down_btn = make_button(new VHoldButton(move_group, clock), "down_btn",
                                 ":/svg/ptz/arrow_down.svg", QStringLiteral("Вниз"), QString());
    auto* right_btn = make_button(new VHoldButton(move_group, clock), "right_btn",
                                  ":/svg/ptz/arrow_right.svg", QStringLiteral("Вправо"), QString());
    move_grid->addWidget(up_btn, 0, 1);
    move_grid->addWidget(left_btn, 1, 0);
    move_grid->addWidget(down_btn, 2, 1);
    move_grid->addWidget(right_btn, 1, 2);
    top->addWidget(move_group);
    top->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    tour_group = new QWidget(this);
    tour_group->setObjectName(QStringLiteral("tour_group"));
    auto* tour_layout = new QVBoxLayout(tour_group);
    tour_layout->setObjectName(QStringLiteral("tour_layout"));
    tour_layout->setSpacing(4);
    tour_layout->setContentsMargins(0, 0, 0, 0);
    tour_layout->addWidget(make_button(new QPushButton(tour_group), "play_btn", ":/svg/play.svg", QString(),
                                       QStringLiteral("Запустить обход")));
    tour_layout->addWidget(make_button(new QPushButton(tour_group), "restart_btn", ":/svg/refresh.svg",
                                       QString(), QStringLiteral("Перезапустить обход")));
    tour_layout->addWidget(make_button(new QPushButton(tour_group), "pause_btn", ":/svg/pause.svg",
                                       QString(), QStringLiteral("Пауза обхода")));
    top->addWidget(tour_group);
    main_layout->addLayout(top);
    main_layout->addItem(new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottom->setSpacing(0);
    auto* zoom_group = new QWidget(this);
    zoom_group->setObjectName(QStringLiteral("zoom_group"));
    auto* zoom_layout = new QHBoxLayout(zoom_group);
    zoom_layout->setObjectName(QStringLiteral("horizontalLayout"));
    zoom_layout->setSpacing(4);
    zoom_layout->setContentsMargins(0, 0, 0, 0);
    zoom_layout->addWidget(make_button(new VHoldButton(zoom_group, clock), "zoom_out_btn",
                                       ":/svg/remove.svg", QStringLiteral("Отдалить"), QString()));
    zoom_layout->addWidget(make_button(new VHoldButton(zoom_group, clock), "zoom_in_btn", ":/svg/add.svg",
                                       QStringLiteral("Приблизить"), QString()));
    zoom_layout->addItem(new QSpacerItem(36, 36, QSizePolicy::Fixed, QSizePolicy::Minimum));
    bottom->addWidget(zoom_group);
    bottom->addItem(new QSpacerItem(16, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    bottom->addWidget(make_button(new QPushButton(this), "close_btn", ":/svg/control_camera.svg",
                                  QStringLiteral("Закрыть"), QStringLiteral("Закрыть")));
    main_layout->addLayout(bottom);

    QMetaObject::connectSlotsByName(this);

    for (QPushButton* button : findChildren<QPushButton*>())
        button->setIcon(white_icon(button->icon(), icon_side));
    for (VHoldButton* button : findChildren<VHoldButton*>())
        button->setMinHoldTime(min_hold_ms);

    set_features(m_features);
}

VPTZPanel::~VPTZPanel() = default;

void VPTZPanel::set_features(const QList<int>& features)
{
    m_features = features;
    move_group->setVisible(features.contains(0));
    tour_group->setVisible(features.contains(1));
}

void VPTZPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void VPTZPanel::on_close_btn_clicked()
{
    emit closing();
}

void VPTZPanel::on_up_btn_pressed(bool pressed)
{
    emit moving(pressed, up);
}

void VPTZPanel::on_down_btn_pressed(bool pressed)
{
    emit moving(pressed, down);
}

void VPTZPanel::on_left_btn_pressed(bool pressed)
{
    emit moving(pressed, left);
}

void VPTZPanel::on_right_btn_pressed(bool pressed)
{
    emit moving(pressed, right);
}

void VPTZPanel::on_zoom_in_btn_pressed(bool pressed)
{
    emit zooming(pressed, true);
}

void VPTZPanel::on_zoom_out_btn_pressed(bool pressed)
{
    emit zooming(pressed, false);
}

void VPTZPanel::on_play_btn_clicked()
{
    emit play();
}

void VPTZPanel::on_pause_btn_clicked()
{
    emit pause();
}

void VPTZPanel::on_restart_btn_clicked()
{
    emit restart();
}
