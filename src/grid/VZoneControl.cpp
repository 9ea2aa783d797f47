#include "grid/VZoneControl.h"

#include "api/client.h"
#include "api/exceptions.h"
#include "core/logs/record.h"
#include "core/utils/widgets.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/zones_model.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "storage/controller.h"
#include "styling/facility.h"
#include "styling/proxies/generic_menu.h"
#include "widgets/label_delegate.h"
#include "widgets/zone_control_button_delegate.h"
#include "widgets/zone_schemas_button_delegate.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using floating_record = ::settings::structures::floating_window;

namespace {

// The event subjects of guard zones and their states: each refetches the list.
const QList<int> zone_subjects{422, 423, 424, 430, 431, 432};

} // namespace

VZoneControl::VZoneControl(QWidget* parent)
    : VGridWidget(common::grid::data_struct::zone_control, logs::category::zones, parent)
    , status_l(new QLabel(this))
    , status(new QLabel(this))
    , sse_status(new QLabel(this))
    , zones(new QTreeView(this))
    , reset_btn(new QPushButton(this))
    , control_delegate(new delegates::zone_control_button(zones))
    , label_delegate(new delegates::label(zones))
    , schemas_delegate(new delegates::zone_schemas_button(zones))
    , zones_model(nullptr)
{
    setObjectName(QStringLiteral("VZoneControl"));
    resize(480, 320);
    setMinimumSize(400, 250);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(8);
    main_layout->setContentsMargins(8, 8, 8, 8);

    status_l->setObjectName(QStringLiteral("status_l"));
    status_l->setAlignment(Qt::AlignCenter);
    status_l->setText(QStringLiteral("Статус зон"));
    main_layout->addWidget(status_l);

    auto* top_layout = new QHBoxLayout();
    top_layout->setObjectName(QStringLiteral("top_layout"));
    top_layout->setSpacing(8);
    top_layout->addItem(new QSpacerItem(32, 24, QSizePolicy::Fixed, QSizePolicy::Fixed));
    status->setObjectName(QStringLiteral("status"));
    status->setAlignment(Qt::AlignCenter);
    top_layout->addWidget(status, 1);
    sse_status->setObjectName(QStringLiteral("sse_status"));
    sse_status->setFixedSize(24, 24);
    top_layout->addWidget(sse_status);
    main_layout->addLayout(top_layout);

    zones->setObjectName(QStringLiteral("zones"));
    zones->setFrameShape(QFrame::NoFrame);
    zones->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zones->setSelectionMode(QAbstractItemView::NoSelection);
    zones->setIconSize(QSize(24, 24));
    zones->setIndentation(0);
    zones->setHeaderHidden(true);
    main_layout->addWidget(zones, 1);

    auto* bottom_layout = new QHBoxLayout();
    bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    bottom_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    reset_btn->setObjectName(QStringLiteral("reset_btn"));
    reset_btn->setText(QStringLiteral("СБРОС ТРЕВОГ"));
    reset_btn->setAccessibleName(QStringLiteral("Сбросить зоны"));
    bottom_layout->addWidget(reset_btn);
    bottom_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main_layout->addLayout(bottom_layout);

    styling::facility::instance()->add(QStringLiteral("Управление зонами"), this,
                                       {QStringLiteral("global"), QStringLiteral("VZoneControl")});

    control_delegate->set_hover_enabled(true);
    label_delegate->set_hover_enabled(true);
    schemas_delegate->set_hover_enabled(true);
    zones->header()->setMinimumSectionSize(24);
    zones->setFocusPolicy(Qt::NoFocus);
    zones->setItemDelegateForColumn(0, label_delegate);
    zones->setItemDelegateForColumn(1, schemas_delegate);
    zones->setItemDelegateForColumn(3, control_delegate);
    connect(control_delegate, &delegates::zone_control_button::button, this, &VZoneControl::toggle_zone);
    connect(schemas_delegate, &delegates::zone_schemas_button::button, this, &VZoneControl::show_schemas_menu);

    zones_model = new models::zones(this);
    zones->setModel(zones_model);
    reset_btn->setEnabled(zones_model->has_alert());
    set_connection_state(false);
    update_status();

    db::events::manager* events = db::events::manager::instance();
    connect(events, &db::events::manager::sse_connection, this, &VZoneControl::sse_connection, Qt::QueuedConnection);
    connect(events, &db::events::manager::sse_event, this, &VZoneControl::sse_event, Qt::QueuedConnection);
    QMetaObject::connectSlotsByName(this);
}

VZoneControl::~VZoneControl()
{
    styling::facility::instance()->remove(this);
}

void VZoneControl::set_server(const QString& server_ident)
{
    if (bound && server_ident == bound_server)
        return;
    bound = true;
    bound_server = server_ident;
    m_key = storage::entry_key(server_ident, storage::zone_control, 0);
    set_log_name(m_key.to_display_string());
    set_ident(floating_record::guard_monitor, floating_record::server_ident(server_ident, QString()));
    zones_model->set_zones({});
    reset_btn->setEnabled(false);
    if (isVisible()) {
        reload();
    } else {
        set_connection_state(db::events::manager::instance()->is_sse_connected(bound_server));
        update_status();
    }
}

void VZoneControl::set_grid_placement(bool in_grid)
{
    setProperty("placement", in_grid ? QVariant(QStringLiteral("grid")) : QVariant());
    utils::repolish(this);
}

void VZoneControl::reload()
{
    if (!bound)
        return;
    if (reloading) {
        reload_pending = true;
        return;
    }
    // The request waits in a nested event loop: the control may go away, be
    // rebound or be asked to fetch again meanwhile.
    QPointer<VZoneControl> self(this);
    reloading = true;
    do {
        reload_pending = false;
        const QString asked = bound_server;
        db::server* server = db::servers::instance()->find(asked);
        if (!server || !server->api())
            break;
        try {
            const QList<api::guard_zone> list = server->api()->get_guard_zones();
            if (!self)
                return;
            if (asked == bound_server)
                zones_model->set_zones(list);
        } catch (const api::base_exception&) {
            if (!self)
                return;
        }
    } while (reload_pending);
    reloading = false;
    reload_pending = false;
    set_connection_state(db::events::manager::instance()->is_sse_connected(bound_server));
    reset_btn->setEnabled(zones_model->has_alert());
    update_status();
}

void VZoneControl::set_connection_state(bool c)
{
    connected = c;
    sse_status->setProperty("online", c);
    utils::repolish(sse_status);
    sse_status->setPixmap(QIcon(c ? QStringLiteral(":svg/network_online.svg") : QStringLiteral(":svg/network_offline.svg"))
                              .pixmap(24, 24));
    sse_status->setToolTip(c ? QStringLiteral("Соединение установлено") : QStringLiteral("Соединение отсутствует"));
}

void VZoneControl::update_status()
{
    QString state;
    QString text;
    if (zones_model->has_alert()) {
        state = QStringLiteral("alert");
        text = QStringLiteral("ТРЕВОГА");
    } else if (zones_model->has_fault()) {
        state = QStringLiteral("fault");
        text = QStringLiteral("НЕИСПРАВНОСТЬ");
    } else if (connected) {
        state = QStringLiteral("ok");
        text = QStringLiteral("НОРМА");
    } else {
        state = QStringLiteral("no_connection");
        text = QStringLiteral("НЕТ СОЕДИНЕНИЯ");
    }
    status->setText(text);
    status->setProperty("state", state);
    utils::repolish(status);
}

QMessageBox::StandardButton VZoneControl::ask(QMessageBox::Icon icon, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons)
{
    return widgets::dialog_runners::run_message(this, icon, title, text, buttons);
}

bool VZoneControl::send(const std::function<void(api::client&)>& request)
{
    db::server* server = db::servers::instance()->find(bound_server);
    if (!server || !server->api())
        return false;
    try {
        request(*server->api());
    } catch (const api::base_exception&) {
        // The exception has written its journal record; the refetch shows the real state.
    }
    return true;
}

void VZoneControl::toggle_zone(uint zone_id)
{
    const int state = zones_model->state_of(zone_id);
    if (state != api::guard_zone::armed && state != api::guard_zone::disarmed)
        return;
    QPointer<VZoneControl> self(this);
    const bool arm = state == api::guard_zone::disarmed;
    if (!arm) {
        const QMessageBox::StandardButton answer =
            ask(QMessageBox::Question, QStringLiteral("Снятие с охраны"),
                QStringLiteral("Вы действительно хотите снять зону с охраны?"), QMessageBox::Yes | QMessageBox::No);
        if (!self || answer != QMessageBox::Yes)
            return;
    }
    const bool sent = send([arm, zone_id](api::client& client) {
        if (arm)
            client.arm_guard_zone(int(zone_id));
        else
            client.disarm_guard_zone(int(zone_id));
    });
    if (sent && self)
        reload();
}

void VZoneControl::on_reset_btn_clicked()
{
    QPointer<VZoneControl> self(this);
    const QMessageBox::StandardButton answer =
        ask(QMessageBox::Question, QStringLiteral("Сброс тревоги"),
            QStringLiteral("Вы действительно хотите сбросить все тревоги?"), QMessageBox::Yes | QMessageBox::No);
    if (!self || answer != QMessageBox::Yes)
        return;
    if (!send([](api::client& client) { client.reset_guard_alarm(); }) || !self)
        return;
    reload();
    if (!self)
        return;
    if (zones_model->has_alert())
        ask(QMessageBox::Warning, QStringLiteral("Сброс тревоги"),
            QStringLiteral("По одной или нескольким зонам тревога не сброшена.\nПроверьте показания датчиков!"),
            QMessageBox::Ok);
}

void VZoneControl::show_schemas_menu(uint zone_id, QPoint pos)
{
    const QList<uint> ids = zones_model->schema_ids_of(zone_id);
    QMenu menu(this);
    auto* menu_style = new styling::proxies::generic_menu();
    menu_style->setParent(&menu);
    menu.setStyle(menu_style);
    const bool extended = settings::manager::instance()->extended_debug();
    for (uint id : ids) {
        const common::schema plan =
            storage::controller::instance()->get_schema(storage::entry_key(bound_server, storage::plan, int(id)));
        if (plan.id == 0) {
            warning(QStringLiteral("s_schemas_button_clicked"),
                    QStringLiteral("Schema with ID %1 (server \"%2\") was not found").arg(id).arg(bound_server));
            continue;
        }
        const QString text = extended ? QStringLiteral("%1 (%2 @ %3)")
                                            .arg(plan.name)
                                            .arg(plan.id)
                                            .arg(plan.server.isEmpty() ? QStringLiteral("main") : plan.server)
                                      : plan.name;
        QAction* action = menu.addAction(QIcon(QStringLiteral(":svg/sidenav/floor_plan.svg")), text);
        action->setData(id);
    }
    if (menu.isEmpty())
        return;
    QPointer<VZoneControl> self(this);
    QAction* chosen = widgets::dialog_runners::run_menu(&menu, pos);
    if (!self || !chosen)
        return;
    emit open_floating_plan(storage::entry_key(bound_server, storage::plan, int(chosen->data().toUInt())));
}

void VZoneControl::sse_connection(QString server, bool is_connected)
{
    if (!bound || server != bound_server)
        return;
    set_connection_state(is_connected);
    update_status();
}

void VZoneControl::sse_event(QString server, db::events::event_ptr event)
{
    if (!bound || server != bound_server || !event || !zone_subjects.contains(event->subject_id))
        return;
    reload();
}

void VZoneControl::update_columns()
{
    zones->setColumnWidth(0, zones->viewport()->width() - fixed_columns_width);
    zones->setColumnWidth(1, narrow_column_width);
    zones->setColumnWidth(2, narrow_column_width);
    zones->setColumnWidth(3, action_column_width);
}

void VZoneControl::fill_context_menu(QMenu* menu, bool in_view)
{
    if (!m_edit_mode || !in_view)
        return;
    QAction* remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setData(QVariant::fromValue(common::menu_item(remove_command)));
}

common::view_cell VZoneControl::data() const
{
    return common::view_cell::make_zone_control(bound_server);
}

bool VZoneControl::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    m_cell_data = std::move(data);
    set_server(key.server);
    return true;
}

void VZoneControl::set_edit_mode(bool on)
{
    VGridWidget::set_edit_mode(on);
    left_pressed = false;
    zones->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, on);
}

void VZoneControl::restore(const floating_record& record)
{
    set_server(floating_record::server_of(record.ident_value()));
    restore_geometry(window(), record);
    reload();
}

floating_record VZoneControl::save() const
{
    return to_settings(window(), false);
}

void VZoneControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x21));
}

void VZoneControl::mousePressEvent(QMouseEvent* event)
{
    if (m_edit_mode && event->button() == Qt::LeftButton) {
        drag_start = event->pos();
        left_pressed = true;
        event->accept();
        return;
    }
    VGridWidget::mousePressEvent(event);
}

void VZoneControl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_edit_mode && left_pressed && (event->buttons() & Qt::LeftButton)
        && (event->pos() - drag_start).manhattanLength() >= QApplication::startDragDistance()) {
        left_pressed = false;
        start_drag(this);
        return;
    }
    VGridWidget::mouseMoveEvent(event);
}

void VZoneControl::resizeEvent(QResizeEvent* event)
{
    VGridWidget::resizeEvent(event);
    update_columns();
}

void VZoneControl::showEvent(QShowEvent* event)
{
    VGridWidget::showEvent(event);
    if (event->spontaneous())
        return;
    update_columns();
    // The fetch waits in a nested event loop. Made inside the show, it would let the
    // window's other children go (the frame's single shot for its masks, a finished
    // animation) while Qt still walks the list it took of them: it is made once the
    // show is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                reload();
        },
        Qt::QueuedConnection);
}

void VZoneControl::closeEvent(QCloseEvent* event)
{
    notify_closed();
    VGridWidget::closeEvent(event);
}
