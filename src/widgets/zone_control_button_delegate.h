// The item delegate that gives each guard-zone row its arm or disarm button.
#pragma once

#include "widgets/label_delegate.h"

class QPushButton;

namespace delegates {

// A persistent QPushButton editor per row ("zone", "type" "control", "state"):
// disabled while the zone's state key (role 257) is "unknown", "alert" or "fault";
// its text is the row's display text. The delegate's parent is the view.
class zone_control_button : public label
{
    Q_OBJECT

public:
    static constexpr int state_role = Qt::UserRole + 1;

    using label::label;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Paints the row and opens its button.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static void update_button(QPushButton* button, const QModelIndex& index);

signals:
    void button(uint zone_id);

private slots:
    void btn_clicked();
};

} // namespace delegates
