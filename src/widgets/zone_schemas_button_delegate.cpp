#include "widgets/zone_schemas_button_delegate.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QPushButton>

namespace delegates {

QWidget* zone_schemas_button::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* result = new QPushButton(parent);
    result->setIcon(QIcon(QStringLiteral(":svg/sidenav/floor_plan.svg")));
    result->setIconSize(QSize(24, 24));
    result->setProperty("type", QStringLiteral("schemas"));
    result->setProperty("zone", index.data(Qt::UserRole).toUInt());
    result->setToolTip(QStringLiteral("Открыть план зоны"));
    connect(result, &QPushButton::clicked, this, &zone_schemas_button::btn_clicked);
    return result;
}

void zone_schemas_button::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paint_label(painter, option, index, false);
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (!view)
        return;
    const auto plans = index.data(plans_role).value<QList<uint>>();
    if (!plans.isEmpty())
        view->openPersistentEditor(index);
    else if (view->isPersistentEditorOpen(index))
        view->closePersistentEditor(index);
}

void zone_schemas_button::btn_clicked()
{
    if (auto* schemas = qobject_cast<QPushButton*>(sender()))
        emit button(schemas->property("zone").toUInt(), schemas->mapToGlobal(QPoint(0, 0)));
}

} // namespace delegates
