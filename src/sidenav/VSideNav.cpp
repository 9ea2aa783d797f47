#include "sidenav/VSideNav.h"

#include "api/client.h"
#include "api/url_request.h"
#include "api/user_info.h"
#include "styling/facility.h"
#include "core/utils/accessibility.h"
#include "core/utils/clock.h"
#include "core/utils/network.h"
#include "core/utils/outside_picture.h"
#include "db/server.h"
#include "db/servers.h"
#include "sidenav/VCameraPreview.h"
#include "sidenav/sidenav_button.h"
#include "sidenav/sidenav_hierarchy.h"
#include "sidenav/sidenav_main.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QDrag>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QHeaderView>

#include <cmath>
#include <functional>

namespace {

constexpr const char* camera_property = "cam";
constexpr const char* request_type_property = "request_type";
constexpr const char* too_large_property = "too_large";

} // namespace

VSideNav::VSideNav(QWidget* parent, utils::clock* clock)
    : QTreeView(parent)
    , time_source(utils::clock::or_system(clock))
{
    qRegisterMetaType<VSideNav::btn_type>("VSideNav::btn_type");
    qRegisterMetaType<sidenav_model::tag_compound>("sidenav_model::tag_compound");
    utils::accessibility::set_identity(this, QStringLiteral("sidenav_tree"), QStringLiteral("Навигация по камерам и видам"),
                                       QString());

    popup = new VCameraPreview(this);
    main_delegate = new delegates::sidenav_main(this);
    button_delegate = new delegates::sidenav_button(this);
    hierarchy_delegate = new delegates::sidenav_hierarchy(this);
    setItemDelegateForColumn(0, main_delegate);
    setItemDelegateForColumn(1, button_delegate);
    setItemDelegateForColumn(2, hierarchy_delegate);

    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setIndentation(0);
    setIconSize(QSize(24, 24));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is the main delegate's row height: the tree takes it from the first
    // row instead of measuring each row's name as it lays out (tens of thousands of
    // cameras, their names in complex scripts, at every search).
    setUniformRowHeights(true);
    header()->setMinimumSectionSize(24);

    styling::facility::instance()->add(QStringLiteral("Боковая панель"), this, {QStringLiteral("VSideNav")});

    network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &VSideNav::p_preview_finished);
    connect(button_delegate, &delegates::sidenav_button::button, this, &VSideNav::p_delegate_button_clicked);
}

sidenav_model* VSideNav::source_model() const
{
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        return qobject_cast<sidenav_model*>(proxy->sourceModel());
    return qobject_cast<sidenav_model*>(model());
}

QModelIndex VSideNav::to_source(const QModelIndex& index) const
{
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        return proxy->mapToSource(index);
    return index;
}

QModelIndex VSideNav::from_source(const QModelIndex& index) const
{
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        return proxy->mapFromSource(index);
    return index;
}

void VSideNav::edit_element(const QModelIndex& index)
{
    begin_naming(index, false);
}

void VSideNav::edit_new_element(const QModelIndex& index)
{
    begin_naming(index, true);
}

void VSideNav::begin_naming(const QModelIndex& index, bool is_new_element)
{
    if (editing || !index.isValid())
        return;
    editing = true;
    naming_index = index;
    is_new = is_new_element;
    edit(index);
}

void VSideNav::set_setup_mode(bool on)
{
    setup_mode = on;
    if (!on) {
        popup->hide();
        preview_cache.clear();
    }
}

void VSideNav::leaveEvent(QEvent* event)
{
    popup->hide();
    QTreeView::leaveEvent(event);
}

void VSideNav::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const bool selectable = index.isValid() && (index.flags() & Qt::ItemIsSelectable);
    if (event->button() == Qt::LeftButton) {
        if (selectable) {
            QTreeView::mousePressEvent(event);
        } else if (index.isValid()) {
            // Groups and roots open and close with one click and are never selected.
            const QModelIndex first = index.siblingAtColumn(0);
            setExpanded(first, !isExpanded(first));
        }
    } else if (event->button() == Qt::RightButton) {
        if (selectable)
            QTreeView::mousePressEvent(event);
    }
}

void VSideNav::mouseMoveEvent(QMouseEvent* event)
{
    // Outside views setup nothing is dragged and nothing previewed.
    if (!setup_mode)
        return;
    request_hover_preview(to_source(indexAt(event->pos())), event->pos());
    QTreeView::mouseMoveEvent(event);
}

void VSideNav::request_hover_preview(const QModelIndex& source, const QPoint& position)
{
    const auto tag = source.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>();
    if (tag.type != sidenav_model::node_tag::cameras_element)
        return;
    hovered_tag = tag;
    if (!preview_cache.contains(tag))
        preview_cache.insert(tag, preview_entry());
    const auto camera = source.data(sidenav_model::data_role).value<common::camera::ident>();
    camera_tags.insert(camera, tag);

    const QPoint cursor = viewport()->mapToGlobal(position);
    int y = cursor.y() + preview_offset;
    const int bottom = mapToGlobal(QPoint(0, height())).y();
    if (bottom < y + popup->height())
        y = cursor.y() - popup->height() - preview_offset;
    popup->move(cursor.x(), y);
    popup->show();

    preview_entry& entry = preview_cache[tag];
    if (entry.pixmap.isNull() && !entry.failed && !entry.loading) {
        entry.loading = true;
        db::server* server = db::servers::instance()->find(camera);
        if (!server || !server->api()) {
            // No server to ask: the popup keeps its spinner and the camera is not asked again.
            entry.loading = false;
            entry.failed = true;
            return;
        }
        const api::user_info info = server->api()->getUserInfo();
        const QJsonObject object = server->camera(int(camera.id));
        const QString link = object.value(QStringLiteral("PermanentLinkScreenshot")).toString();
        if (object.contains(QStringLiteral("PermanentLinkScreenshot"))) {
            send_preview_request(camera, QUrl(link), QUrlQuery(), screenshot_link);
        } else if (info.snapshot_jpeg) {
            const api::url_request request = server->api()->getCameraOnlineImage(int(camera.id), preview_quality);
            send_preview_request(camera, request.url, request.query, online_image);
        } else {
            // Waits for the server's answer; moves meanwhile find the entry loading,
            // and the tree may be gone when it comes.
            const QPointer<VSideNav> alive(this);
            QString error;
            const QString address = server->api()->getTranslationURL(int(camera.id), time_source->now(),
                                                                     QStringLiteral("JPG"), true, -1.0, error, false);
            if (alive)
                send_preview_request(camera, QUrl(address), QUrlQuery(), stream_frame);
        }
        return;
    }
    if (hovered_tag == tag)
        show_preview(tag, entry.pixmap);
}

void VSideNav::show_preview(const sidenav_model::tag_compound& tag, const QPixmap& pixmap)
{
    popup->set_image(pixmap);
    sidenav_model* source = source_model();
    popup->setTitle(source ? source->index_of(tag, 0).data(Qt::DisplayRole).toString() : QString());
}

void VSideNav::send_preview_request(const common::camera::ident& camera, const QUrl& url, const QUrlQuery& query,
                                    preview_request kind)
{
    QNetworkRequest request(url);
    // Unpacked: the preview bound holds on the bytes that come.
    utils::ask_unpacked(request);
    QNetworkReply* reply = nullptr;
    if (kind == online_image) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = network->post(request, query.toString(QUrl::FullyEncoded).toUtf8());
    } else {
        reply = network->get(request);
    }
    reply->setProperty(camera_property, QVariant::fromValue(camera));
    reply->setProperty(request_type_property, int(kind));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > max_preview_bytes || total > max_preview_bytes) {
            reply->setProperty(too_large_property, true);
            reply->abort();
        }
    });
}

void VSideNav::p_preview_finished(QNetworkReply* reply)
{
    const auto camera = reply->property(camera_property).value<common::camera::ident>();
    const sidenav_model::tag_compound tag = camera_tags.value(camera);
    if (tag.type == sidenav_model::node_tag::none) {
        qWarning() << "p_preview_finished" << "invalid model tag";
        reply->deleteLater();
        return;
    }
    if (!preview_cache.contains(tag))
        preview_cache.insert(tag, preview_entry());
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    const int kind = reply->property(request_type_property).toInt();
    if (kind == stream_frame) {
        if (db::server* server = db::servers::instance()->find(camera); server && server->api())
            server->api()->close_translation(reply->url().toString());
    }
    preview_entry& entry = preview_cache[tag];
    if (reply->property(too_large_property).toBool()) {
        qWarning() << "p_preview_finished" << "image too large";
        entry.failed = true;
        entry.loading = false;
        return;
    }
    if (!data.isEmpty()) {
        // Decoded aside within bounds, at most at the preview's size: the GUI thread
        // gets a picture ready to show. The entry may be gone when it comes.
        const QSize shown(VCameraPreview::preview_width, VCameraPreview::preview_height);
        utils::decode_picture_aside(
            data, shown, max_preview_pixels, utils::picture_fit::within, this, QStringLiteral("p_preview_finished"),
            [this, tag](const utils::decoded_picture& picture) {
                const auto found = preview_cache.find(tag);
                if (found == preview_cache.end())
                    return;
                found->loading = false;
                if (picture.image.isNull()) {
                    if (picture.fault == utils::picture_fault::too_large)
                        qWarning() << "p_preview_finished" << "image too large";
                    else
                        qWarning() << "p_preview_finished" << "image refused:"
                                   << utils::picture_fault_text(picture.fault, picture.header);
                    found->failed = true;
                    return;
                }
                found->pixmap = QPixmap::fromImage(picture.image);
                if (setup_mode && hovered_tag == tag)
                    show_preview(tag, found->pixmap);
            });
        return;
    }
    qWarning() << "p_preview_finished" << "zero-length image";
    entry.failed = true;
    entry.loading = false;
}

void VSideNav::paintEvent(QPaintEvent* event)
{
    if (grabbing || state() != QAbstractItemView::DraggingState) {
        QTreeView::paintEvent(event);
        return;
    }
    // The standard indicator is left out: this one spans the three columns.
    setState(QAbstractItemView::NoState);
    QTreeView::paintEvent(event);
    setState(QAbstractItemView::DraggingState);

    const QModelIndex index = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    if (!index.isValid())
        return;
    const QRect rect = visualRect(index.siblingAtColumn(0)).united(visualRect(index.siblingAtColumn(2)));
    QPainter painter(viewport());
    QPen pen{QColor(QStringLiteral("#3498db"))};
    pen.setWidth(3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::OnItem:
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
        break;
    case QAbstractItemView::AboveItem:
        painter.drawLine(rect.topLeft(), rect.topRight());
        break;
    case QAbstractItemView::BelowItem:
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        break;
    case QAbstractItemView::OnViewport:
        break;
    }
}

QRect VSideNav::name_rect(const QModelIndex& index) const
{
    const QModelIndex name = index.siblingAtColumn(0);
    const QRect row = visualRect(name);
    if (!name.isValid() || !row.isValid())
        return QRect();
    QStyleOptionViewItem option = viewOptions();
    option.rect = row;
    return main_delegate->name_rect(option, name);
}

int VSideNav::wanted_width() const
{
    const QFontMetricsF metrics(font());
    const QAbstractItemModel* rows = model();
    if (!rows)
        return width();
    // The name column as it would be without a scroll bar, at this width.
    const int column = width() - 2 * frameWidth() - 2 * side_column_width;
    int shortfall = -column; // negative: room to spare
    int shown = 0;
    // The shown rows only: a closed group's names come in when it opens. Every row
    // starts at the left edge (the delegate indents), so a row's place is not
    // looked up (that walks the tree's rows each time).
    QStyleOptionViewItem option = viewOptions();
    option.rect = QRect(0, 0, column, delegates::sidenav::row_height);
    // The room depends on the row's level, button, badges and icon only: the style
    // is asked once for each such kind of row (a style sheet makes it slow to ask).
    QHash<QString, int> rooms;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < rows->rowCount(parent); ++row) {
            const QModelIndex index = rows->index(row, 0, parent);
            ++shown;
            const QString kind =
                QStringLiteral("%1/%2/%3/%4")
                    .arg(delegates::sidenav::depth(index))
                    .arg(int(main_delegate->has_button(index)))
                    .arg(index.data(sidenav_model::notifications_role)
                             .value<sidenav_model::record_notifications_info>()
                             .size())
                    .arg(int(!index.data(Qt::DecorationRole).value<QIcon>().isNull()));
            auto known = rooms.constFind(kind);
            if (known == rooms.constEnd())
                known = rooms.insert(kind, main_delegate->name_rect(option, index).width());
            const QRect room(0, 0, *known, 1);
            // The style lays the name out in fractions of a pixel and elides what passes its room.
            const int needs = int(std::ceil(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString())));
            shortfall = std::max(shortfall, needs - room.width());
            if (isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    // Rows taller than the tree bring the scroll bar, which takes its width from the names.
    const bool scrolls = shown * delegates::sidenav::row_height > height() - 2 * frameWidth();
    const int bar = scrolls && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                        ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
                        : 0;
    return std::max(width(), width() + shortfall + bar);
}

void VSideNav::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    setColumnWidth(0, viewport()->width() - 2 * side_column_width);
    setColumnWidth(1, side_column_width);
    setColumnWidth(2, side_column_width);
}

void VSideNav::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QVector<int>& roles)
{
    QTreeView::dataChanged(top_left, bottom_right, roles);
    if (editing && top_left.isValid() && bottom_right.isValid() && roles.contains(Qt::EditRole))
        emit element_named(top_left, is_new);
}

void VSideNav::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The row buttons are persistent editors: they stay.
    if (editor && editor->property("btn").toBool())
        return;
    editing = false;
    naming_index = QPersistentModelIndex();
    is_new = false;
    QTreeView::closeEditor(editor, hint);
}

void VSideNav::p_delegate_button_clicked(const sidenav_model::tag_compound& tag, VSideNav::btn_type type)
{
    sidenav_model* source = source_model();
    if (!source)
        return;
    emit element_button(from_source(source->index_of(tag, 0)), type);
}

void VSideNav::startDrag(Qt::DropActions supported_actions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    grabbing = true;
    const QModelIndex row = currentIndex();
    const QRect area = visualRect(row.siblingAtColumn(0)).united(visualRect(row.siblingAtColumn(2)));
    const QPixmap shot = viewport()->grab(area);
    grabbing = false;
    QPixmap picture(shot.size());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(0.75);
        painter.drawPixmap(0, 0, shot);
    }
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    drag->exec(supported_actions);
}
