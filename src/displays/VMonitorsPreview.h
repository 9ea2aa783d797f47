// The computer's monitors as they lie on the virtual desktop, scaled into the
// widget: a rounded tile per monitor with its number, name, a badge on the primary
// one and a pill with what a display profile shows there. No input, no signals.
#pragma once

#include "settings/structures/monitor.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class VMonitorsPreview : public QWidget
{
    Q_OBJECT

public:
    struct tile {
        int screen_index = 0;
        QRect geometry; // on the virtual desktop
        QString number; // the screen index plus 1
        QString name;
        QString description;
        bool primary = false;
    };

    // Where the parts of one tile go; empty rectangles are not drawn.
    struct tile_plan {
        QRect rect;       // the border
        bool details = false;
        QRect number_rect;
        QRect name_rect;
        bool name_centred = false;
        bool badge = false;
        QRect pill;
        QString pill_text; // elided
    };

    explicit VMonitorsPreview(QWidget* parent = nullptr);

    void set_monitors(const QList<settings::structures::monitor>& monitors);
    // Screen index to the text of what is shown there.
    void set_descriptions(const QMap<int, QString>& descriptions);

    QList<tile> tiles() const { return tile_list; }
    // The rectangle of each tile in the widget, in tile order (inset, maybe empty).
    QList<QRect> tile_rects() const;
    // How a tile is laid out in a rectangle.
    tile_plan plan_tile(const tile& t, const QRect& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild_tiles();
    void draw_icon_text(QPainter& painter, const QRect& rect, const QString& text, const QIcon& icon, bool centred) const;
    QFont number_font(const QRect& r) const;
    QFont text_font(int pixel_size) const;

    QList<settings::structures::monitor> monitor_list;
    QMap<int, QString> descriptions;
    QList<tile> tile_list;
    QIcon name_icon;
};
