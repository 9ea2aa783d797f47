#include "grid/VGridWidget.h"

#include "common/camera/data.h"

#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace {

// One drag at a time in the whole process; GUI thread only.
bool drag_running = false;
VGridWidget::drag_runner run_drag;

} // namespace

VGridWidget::VGridWidget(int type, int log_category, QWidget* parent)
    : QWidget(parent)
    , mixins::logging::writer(log_category, QString())
    , m_type(type)
{
    setAcceptDrops(true);
    if (type != common::grid::data_struct::map && type != common::grid::data_struct::plan)
        setAttribute(Qt::WA_OpaquePaintEvent);
}

bool VGridWidget::type_in(const QList<int>& types) const
{
    return types.contains(m_type);
}

QString VGridWidget::type_name() const
{
    return common::grid::data_struct::type_name(m_type);
}

void VGridWidget::set_drag_runner(drag_runner runner)
{
    run_drag = std::move(runner);
}

bool VGridWidget::drag_in_progress()
{
    return drag_running;
}

void VGridWidget::start_drag(QObject* source)
{
    if (drag_running)
        return;
    drag_running = true;

    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(slot_mime), QByteArray::number(static_cast<quint32>(m_slot)));

    const QPixmap shot = grab().scaled(drag_image_width, drag_image_height, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    QPixmap image(shot.size());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, shot);
    }
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    drag->setMimeData(mime);
    drag->setPixmap(image);
    if (run_drag)
        run_drag(drag);
    else
        drag->exec(Qt::MoveAction);

    drag_running = false;
}

void VGridWidget::fill_context_menu(QMenu*, bool) {}
void VGridWidget::run_command(const common::menu_item&) {}
void VGridWidget::set_overlay_marks(bool, bool) {}

bool VGridWidget::open(const storage::entry_key&, std::shared_ptr<common::grid::data_struct>)
{
    return false;
}

void VGridWidget::reset() {}

void VGridWidget::release()
{
    reset();
}

void VGridWidget::set_focus_state(int state)
{
    m_focus_state = state;
}

void VGridWidget::set_edit_mode(bool on)
{
    m_edit_mode = on;
}

void VGridWidget::prepare_close() {}

bool VGridWidget::accepts_data(const std::shared_ptr<common::grid::data_struct>& data) const
{
    if (data && data->type() == m_type)
        return true;
    error(QStringLiteral("open"),
          QStringLiteral("Wrong data type: supplied %1 for %2, won't open")
              .arg(common::grid::data_struct::type_name(data ? data->type() : common::grid::data_struct::invalid),
                   type_name()));
    return false;
}

void VGridWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(slot_mime))) {
        const uint source = mime->data(QString::fromLatin1(slot_mime)).toUInt();
        if (source == static_cast<uint>(m_slot))
            event->ignore();
        else
            event->acceptProposedAction();
        return;
    }
    if (mime->hasFormat(QString::fromLatin1(sidenav_data_mime)))
        event->acceptProposedAction();
    event->accept();
}

void VGridWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void VGridWidget::dropEvent(QDropEvent* event)
{
    const QString function = QStringLiteral("dropEvent");
    if (!m_edit_mode) {
        warning(function, QStringLiteral("Not in edit mode"));
        event->ignore();
        return;
    }
    const QMimeData* mime = event->mimeData();
    const QByteArray slot_bytes = mime->data(QString::fromLatin1(slot_mime));
    if (!slot_bytes.isEmpty()) {
        const uint source = slot_bytes.toUInt();
        if (source == static_cast<uint>(m_slot)) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        debug(function, QStringLiteral("Being replaced from slot %1").arg(source));
        QMetaObject::invokeMethod(
            this, [this, source] { emit replace_widget(this, source); }, Qt::QueuedConnection);
        return;
    }
    const QByteArray keys_bytes = mime->data(QString::fromLatin1(storage_keys_mime));
    if (keys_bytes.isEmpty()) {
        event->ignore();
        return;
    }
    const QList<storage::entry_key> keys = storage::entry_key::list_from_string(QString::fromUtf8(keys_bytes));
    if (keys.isEmpty()) {
        event->ignore();
        warning(function, QStringLiteral("No data storage keys found"));
        return;
    }
    const storage::entry_key& key = keys.first();
    if (key.type == storage::none) {
        event->ignore();
        warning(function, QStringLiteral("Invalid data storage key"));
        return;
    }
    debug(function, QStringLiteral("Replacing %1 with %2 for slot %3")
                        .arg(m_key.to_display_string(), key.to_display_string())
                        .arg(m_slot));
    storage::entry entry;
    entry.key = key;
    switch (key.type) {
    case storage::camera:
        entry.data = std::make_shared<common::camera::data>(false, false, false, common::camera::angle::none);
        break;
    case storage::map:
    case storage::plan:
    case storage::quick_player:
    case storage::zone_control:
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    emit data_dropped(entry);
}

void register_grid_widget_meta_types()
{
    qRegisterMetaType<VGridWidget*>("VGridWidget*");
    qRegisterMetaType<storage::entry>("storage::entry");
    common::register_menu_item_meta_type();
}
