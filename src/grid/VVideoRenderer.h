// The label on which a camera cell shows its frames; besides them a tinted camera
// icon while nothing plays, a spinner with a caption over the dimmed last frame while
// a stream opens, and the camera-unavailable text.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QMap>
#include <QtWidgets/QLabel>

class QMovie;

class VVideoRenderer : public QLabel
{
    Q_OBJECT

public:
    enum class state { idle = 0, loading = 1, unavailable = 2, loaded = 3 };

    static constexpr int icon_size = 48;
    static constexpr const char* spinner_path = ":animations/spinner.webp";

    VVideoRenderer(const QString& icon, const QColor& colour, QWidget* parent = nullptr);

    void set_camera(const common::camera::ident& camera) { m_camera = camera; }
    void set_keep_ratio(bool on) { keep_ratio = on; }
    void set_use_preview(bool on) { use_preview = on; }
    void set_name(const QString& name) { m_name = name; }

    // Shows the spinner with the caption; again while loading, only the caption changes.
    void start_loading(const QString& caption);
    void stop_loading();
    void reset_state();
    // "<name>\n\nКамера недоступна" as plain text (the name is never read as markup).
    void show_unavailable();
    void show_icon();
    QPixmap frame() const;
    bool is_loaded() const { return m_state == state::loaded; }
    state current_state() const { return m_state; }
    QString caption() const { return m_caption; }
    // Whether this renderer repaints on the spinner's frames.
    bool follows_spinner() const { return bool(spinner_connection); }

    // Shared by every renderer for the life of the process; GUI thread only.
    static QMap<QString, QPixmap>& icon_cache();
    static QMovie* spinner();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drop_spinner();

    QMetaObject::Connection spinner_connection;
    QString m_caption;
    common::camera::ident m_camera;
    QString icon_key;
    bool keep_ratio = false;
    bool use_preview = true;
    state m_state = state::idle;
    QString m_name;
};
