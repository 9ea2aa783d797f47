// The area that shows one camera grid: the main window's grid page and, later, every
// floating grid window. So far it holds the grid and its title; the full-screen
// container, its panel and the floating-window record come with those windows.
#pragma once

#include "common/sidenav_tags.h"
#include "common/view.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

class QLabel;
class VGridView;

class VGrid : public QWidget
{
    Q_OBJECT

public:
    explicit VGrid(QWidget* parent = nullptr);

    // The grid (object name "grid").
    VGridView* grid() const { return grid_view; }
    // A copy of the shown view.
    common::view view() const;

    // Shows the view at the time (an invalid time means live).
    void open_view(sidenav_tags::tag_compound tag, const common::view& view, const QDateTime& time);
    // The account's map alone at the bounds.
    void open_map(sidenav_tags::tag_compound tag, const QString& bounds);
    // Empties the grid.
    void clear();
    void set_title(const QString& title);
    QString title() const;
    sidenav_tags::tag_compound shown_tag() const { return tag; }
    QString map_bounds() const { return bounds; }

    // Forwarders to the grid.
    void set_clear_on_hide(bool on);
    void reset_players_without_server();

signals:
    void view_data_changed(sidenav_tags::tag_compound tag, common::view view);

private:
    QLabel* label;
    VGridView* grid_view;
    sidenav_tags::tag_compound tag;
    QString bounds;
};
