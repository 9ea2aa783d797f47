#include "grid/VGrid.h"

#include "grid/VGridView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

VGrid::VGrid(QWidget* parent)
    : QWidget(parent)
    , label(new QLabel(this))
    , grid_view(new VGridView(this))
{
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText);
    // The title shows in the full-screen panel only.
    label->hide();
    grid_view->setObjectName(QStringLiteral("grid"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(grid_view);
    connect(grid_view, &VGridView::view_data_changed, this, &VGrid::view_data_changed);
}

common::view VGrid::view() const
{
    return grid_view->view();
}

void VGrid::open_view(sidenav_tags::tag_compound new_tag, const common::view& view, const QDateTime& time)
{
    tag = new_tag;
    bounds.clear();
    grid_view->open_view(new_tag, view, time);
}

void VGrid::open_map(sidenav_tags::tag_compound new_tag, const QString& new_bounds)
{
    tag = new_tag;
    bounds = new_bounds;
    grid_view->open_map(new_tag, new_bounds);
}

void VGrid::clear()
{
    grid_view->close_view();
    tag = sidenav_tags::tag_compound();
    bounds.clear();
}

void VGrid::set_title(const QString& title)
{
    label->setText(title);
}

QString VGrid::title() const
{
    return label->text();
}

void VGrid::set_clear_on_hide(bool on)
{
    grid_view->set_clear_on_hide(on);
}

void VGrid::reset_players_without_server()
{
    grid_view->reset_players_without_server();
}
