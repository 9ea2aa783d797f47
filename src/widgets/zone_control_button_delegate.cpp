#include "widgets/zone_control_button_delegate.h"

#include "core/utils/widgets.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QPushButton>

namespace delegates {

QWidget* zone_control_button::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* result = new QPushButton(parent);
    result->setProperty("zone", index.data(Qt::UserRole).toUInt());
    result->setProperty("type", QStringLiteral("control"));
    connect(result, &QPushButton::clicked, this, &zone_control_button::btn_clicked);
    update_button(result, index);
    return result;
}

void zone_control_button::update_button(QPushButton* button, const QModelIndex& index)
{
    const QString key = index.data(state_role).toString();
    static const QStringList inactive{QStringLiteral("unknown"), QStringLiteral("alert"), QStringLiteral("fault")};
    button->setEnabled(!inactive.contains(key));
    button->setProperty("state", key);
    button->setText(index.data(Qt::DisplayRole).toString());
}

void zone_control_button::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* control = qobject_cast<QPushButton*>(editor);
    if (!control)
        return;
    update_button(control, index);
    utils::repolish(control);
}

void zone_control_button::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paint_label(painter, option, index, false);
    if (auto* view = qobject_cast<QAbstractItemView*>(parent()))
        view->openPersistentEditor(index);
}

void zone_control_button::btn_clicked()
{
    if (auto* control = qobject_cast<QPushButton*>(sender()))
        emit button(control->property("zone").toUInt());
}

} // namespace delegates
