// The item delegate that gives guard zones with plans a button opening them.
#pragma once

#include "widgets/label_delegate.h"

namespace delegates {

// A persistent QPushButton editor ("type" "schemas", "zone") only while the row's
// plan list (role 257, a QList<uint>) is not empty; a click reports the zone and the
// button's global top-left, where the plan menu opens. The delegate's parent is the view.
class zone_schemas_button : public label
{
    Q_OBJECT

public:
    static constexpr int plans_role = Qt::UserRole + 1;

    using label::label;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Paints the row and opens or closes its button as the zone has plans or not.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void button(uint zone_id, QPoint pos);

private slots:
    void btn_clicked();
};

} // namespace delegates
