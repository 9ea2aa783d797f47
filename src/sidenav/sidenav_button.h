// Column 1 of the navigation tree: the element's tool button (add, edit or
// settings), kept open as a persistent editor that follows the element's button type.
#pragma once

#include "sidenav/sidenav_delegate.h"

namespace delegates {

class sidenav_button : public sidenav
{
    Q_OBJECT

public:
    // Size of the button's icon.
    static constexpr int icon_size = 16;

    explicit sidenav_button(QObject* parent);

    // The tooltip, object name and icon of a button type; empty for none or a
    // number outside 1-8.
    struct button_look {
        QString tooltip;
        QString object_name;
        QString icon;
    };
    static button_look look(VSideNav::btn_type type);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A QToolButton with the properties "btn" (true), "tag" and "type"; none when
    // the element has no button.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

signals:
    void button(const sidenav_model::tag_compound& tag, VSideNav::btn_type type);

public slots:
    // Emits button with the sending button's "tag" and "type".
    void btn_clicked();
};

} // namespace delegates
