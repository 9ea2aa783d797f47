// The navigation tree on the left of the main window: three columns drawn by the
// side-navigation delegates over sidenav_proxy / sidenav_model. It toggles groups on
// a click, reports row-button clicks and finished namings, paints its own drop
// indicator, starts drags with a picture of the row and, while views are set up,
// shows a snapshot of the camera under the mouse.
#pragma once

#include "common/camera/ident.h"
#include "sidenav/sidenav_model.h"

#include <QtCore/QMap>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QPixmap>
#include <QtWidgets/QTreeView>

class QNetworkAccessManager;
class QNetworkReply;
class VCameraPreview;

namespace delegates {
class sidenav_main;
class sidenav_button;
class sidenav_hierarchy;
} // namespace delegates

namespace utils {
class clock;
}

class VSideNav : public QTreeView
{
    Q_OBJECT

public:
    // The kind of a row button.
    enum btn_type {
        none = 0,
        add_alarm_monitor = 1,
        add_map = 2,
        add_view = 3,
        edit_alarm_monitor = 4,
        edit_view = 5,
        manage_servers = 6,
        server_setup = 7,
        views_setup = 8,
    };
    Q_ENUM(btn_type)

    // How a hover snapshot is fetched; the reply's property "request_type".
    enum preview_request {
        screenshot_link = 0, // the camera's "PermanentLinkScreenshot", GET
        stream_frame = 1,    // a "JPG" stream address at the current time, GET, then closed
        online_image = 2,    // the live snapshot form request, POST
    };

    // The snapshot of one camera node while setup mode lasts.
    struct preview_entry {
        bool failed = false;  // an empty reply: not asked again
        QPixmap pixmap;       // null until loaded
        bool loading = false; // a request is under way
    };

    // Quality asked of the live snapshot request.
    static constexpr unsigned preview_quality = 31;
    // The popup keeps this far from the cursor.
    static constexpr int preview_offset = 20;
    // A snapshot answer longer than this is dropped and the camera not asked again.
    static constexpr qint64 max_preview_bytes = 8 * 1024 * 1024;
    // So is a picture of more pixels than this, before it is decoded.
    static constexpr qint64 max_preview_pixels = 4096 * 4096;
    // Width of the button and branch columns.
    static constexpr int side_column_width = 32;

    // clock: the time of the stream-address request (nullptr: the system clock).
    explicit VSideNav(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // Open the name editor on an existing or a just-created element (an index of
    // the tree's model); nothing while a naming runs or for an invalid index.
    void edit_element(const QModelIndex& index);
    void edit_new_element(const QModelIndex& index);

    // Views setup: drags and hover snapshots. Off hides the popup and empties the
    // snapshot cache.
    void set_setup_mode(bool on);
    bool is_setup_mode() const { return setup_mode; }

    // Hides the popup; the main window also calls it before it opens a menu.
    void leaveEvent(QEvent* event) override;

    VCameraPreview* preview() const { return popup; }

    // The room the name of a row (an index of the tree's model) has as the tree
    // stands; invalid for a row that does not show.
    QRect name_rect(const QModelIndex& index) const;
    // The width at which every name of the rows shown (their parents open) reads
    // whole; at least the tree's width now.
    int wanted_width() const;
    // The cached snapshot state of a node (a default entry when there is none).
    preview_entry preview_state(const sidenav_model::tag_compound& tag) const { return preview_cache.value(tag); }
    bool has_preview_entry(const sidenav_model::tag_compound& tag) const { return preview_cache.contains(tag); }

signals:
    // index: the row in the tree's model (the proxy).
    void element_button(const QModelIndex& index, VSideNav::btn_type type);
    // A naming opened by edit_element / edit_new_element was committed.
    void element_named(const QModelIndex& index, bool is_new);

public slots:
    void p_delegate_button_clicked(const sidenav_model::tag_compound& tag, VSideNav::btn_type type);
    void p_preview_finished(QNetworkReply* reply);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QVector<int>& roles = QVector<int>()) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supported_actions) override;

private:
    void begin_naming(const QModelIndex& index, bool is_new_element);
    // source: an index of sidenav_model; position in tree (viewport) coordinates.
    void request_hover_preview(const QModelIndex& source, const QPoint& position);
    void send_preview_request(const common::camera::ident& camera, const QUrl& url, const QUrlQuery& query,
                              preview_request kind);
    void show_preview(const sidenav_model::tag_compound& tag, const QPixmap& pixmap);
    sidenav_model* source_model() const;
    QModelIndex to_source(const QModelIndex& index) const;
    QModelIndex from_source(const QModelIndex& index) const;

    delegates::sidenav_main* main_delegate = nullptr;
    delegates::sidenav_button* button_delegate = nullptr;
    delegates::sidenav_hierarchy* hierarchy_delegate = nullptr;

    bool editing = false;
    QPersistentModelIndex naming_index;
    bool is_new = false;

    QMap<sidenav_model::tag_compound, preview_entry> preview_cache;
    sidenav_model::tag_compound hovered_tag;
    QMap<common::camera::ident, sidenav_model::tag_compound> camera_tags;
    VCameraPreview* popup = nullptr;
    QNetworkAccessManager* network = nullptr;
    utils::clock* time_source = nullptr;

    bool grabbing = false;
    bool setup_mode = false;
};
