#include "intercom/IncomingCallWidget.h"

#include "common/view.h"
#include "core/utils/sound_player.h"
#include "core/utils/widgets.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridView.h"
#include "widgets/VElidedLabel.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

// Outside any namespace, as the resources' initialisers are declared there.
static void init_call_resources()
{
    Q_INIT_RESOURCE(sounds);
    Q_INIT_RESOURCE(svg);
    Q_INIT_RESOURCE(styles);
}

namespace {

constexpr int initial_size = 297;
constexpr int button_size = 48;
constexpr int icon_size = 32;

QPushButton* make_button(QWidget* parent, const QString& name, const QString& icon, const QString& tooltip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(button_size, button_size);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(icon_size, icon_size));
    button->setToolTip(tooltip);
    return button;
}

} // namespace

IncomingCallWidget::IncomingCallWidget(QWidget* parent)
    : QDialog(parent)
{
    init_call_resources();
    build();
    setWindowTitle(QStringLiteral("Входящий звонок"));
    setWindowFlags(Qt::FramelessWindowHint);
    // Above any modal dialog of the program (the settings, a message box): a window
    // that such a dialog blocked would ring with buttons that cannot be pressed.
    setWindowModality(Qt::ApplicationModal);
    if (utils::sound_player* player = utils::sound_player::instance()) {
        // Told here once a ring cannot sound, until a sound plays again.
        connect(player, &utils::sound_player::sound_lost, this, [this] {
            if (ringing()) {
                ring_sound_lost = true;
                show_sound_label();
            }
        });
        connect(player, &utils::sound_player::sound_back, this, [this] {
            ring_sound_lost = false;
            show_sound_label();
        });
    }
    grid = new VGridView(this);
    overlay->raise();
    bottom_panel->raise();
    setStyleSheet(utils::load_stylesheet(QStringLiteral("IncomingCallWidget"), false));
    QMetaObject::connectSlotsByName(this);
}

IncomingCallWidget::~IncomingCallWidget()
{
    stop_ring();
}

void IncomingCallWidget::stop_ring()
{
    if (ring == 0)
        return;
    if (utils::sound_player* player = utils::sound_player::instance())
        player->stop_ring(ring);
    ring = 0;
}

void IncomingCallWidget::show_sound_label()
{
    if (call_ended)
        return;
    sound_label->setVisible(call_sound_missing || ring_sound_lost);
}

void IncomingCallWidget::build()
{
    setObjectName(QStringLiteral("IncomingCallWidget"));
    resize(initial_size, initial_size);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 8);

    overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("overlay"));
    auto* overlay_grid = new QGridLayout(overlay);
    overlay_grid->setObjectName(QStringLiteral("gridLayout_2"));
    overlay_grid->addItem(new QSpacerItem(20, 83, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    auto* name_row = new QHBoxLayout();
    name_row->setObjectName(QStringLiteral("horizontalLayout"));
    name_row->setSpacing(6);
    const QMargins margins = name_row->contentsMargins();
    name_row->setContentsMargins(0, 0, margins.right(), margins.bottom());
    // The calling door's camera name, as written, elided to the window's width (the
    // whole name in its tool tip): a long name never widens the window.
    caller_label = new VElidedLabel(overlay);
    caller_label->setObjectName(QStringLiteral("caller_label"));
    caller_label->setAlignment(Qt::AlignCenter);
    caller_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_row->addWidget(caller_label);
    overlay_grid->addLayout(name_row, 1, 0);
    sound_label = new QLabel(QStringLiteral("Звук недоступен"), overlay);
    sound_label->setObjectName(QStringLiteral("sound_label"));
    sound_label->setAlignment(Qt::AlignCenter);
    sound_label->hide();
    overlay_grid->addWidget(sound_label, 2, 0);
    overlay_grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    vertical->addWidget(overlay);

    bottom_panel = new QWidget(this);
    bottom_panel->setObjectName(QStringLiteral("bottom_panel"));
    auto* buttons = new QGridLayout(bottom_panel);
    buttons->setObjectName(QStringLiteral("gridLayout"));
    reject_btn = make_button(bottom_panel, QStringLiteral("reject_btn"), QStringLiteral(":/svg/call_end.svg"),
                             QStringLiteral("Сбросить вызов"));
    open_btn = make_button(bottom_panel, QStringLiteral("open_btn"), QStringLiteral(":/svg/open_door.svg"),
                           QStringLiteral("Открыть"));
    accept_btn = make_button(bottom_panel, QStringLiteral("accept_btn"), QStringLiteral(":/svg/call.svg"),
                             QStringLiteral("Принять вызов"));
    buttons->addWidget(reject_btn, 0, 0);
    buttons->addWidget(open_btn, 0, 1);
    buttons->addWidget(accept_btn, 0, 2);
    vertical->addWidget(bottom_panel);
}

void IncomingCallWidget::set_caller(const common::camera::ident& camera)
{
    if (utils::sound_player* player = utils::sound_player::instance()) {
        ring = player->start_ring(ring_path());
        ring_sound_lost = player->sound_is_lost();
        show_sound_label();
    }
    const db::server* server = db::servers::instance()->find(camera.server);
    caller_label->setText(server ? server->camera_name(static_cast<int>(camera.id))
                                 : db::server::unknown_camera_name());
    grid->open_view(sidenav_tags::tag_compound(), common::view::from_camera(camera), QDateTime());
    grid->set_timeline_enabled(false);
    grid->set_player_buttons_visible(false);
}

void IncomingCallWidget::set_sound_missing(bool missing)
{
    call_sound_missing = missing;
    show_sound_label();
}

bool IncomingCallWidget::sound_missing() const
{
    return !sound_label->isHidden();
}

void IncomingCallWidget::show_ended(const QString& reason)
{
    stop_ring();
    call_ended = true;
    accept_btn->hide();
    sound_label->setText(reason);
    sound_label->show();
}

void IncomingCallWidget::on_accept_btn_clicked()
{
    stop_ring();
    accept_btn->hide();
    caller_label->hide();
    emit accept_call();
}

void IncomingCallWidget::on_reject_btn_clicked()
{
    stop_ring();
    emit reject_call();
}

void IncomingCallWidget::on_open_btn_clicked()
{
    emit open_door();
}

void IncomingCallWidget::closeEvent(QCloseEvent* event)
{
    stop_ring();
    emit closed();
    event->accept();
}

void IncomingCallWidget::reject()
{
    close();
}

void IncomingCallWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    grid->setFixedSize(size());
    bottom_panel->raise();
    overlay->raise();
}

void IncomingCallWidget::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        drag_offset = event->pos();
    }
}

void IncomingCallWidget::mouseMoveEvent(QMouseEvent* event)
{
    QDialog::mouseMoveEvent(event);
    if (dragging)
        move(pos() + event->pos() - drag_offset);
}

void IncomingCallWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    dragging = false;
    drag_offset = QPoint();
}
