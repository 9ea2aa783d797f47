// A time field that opens an hour, minute and second popup (VTimeSelect) under
// itself when it is clicked or tabbed into with the user's Tab key; field and popup
// stay in step. While the popup is open, digits and the editing keys typed into it
// go to the field, where its cursor stands.
#pragma once

#include <QtWidgets/QTimeEdit>

class PopupFrame;
class VTimeSelect;

class VTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit VTimeEdit(QWidget* parent = nullptr);

    // Shows the popup at the field's time, directly under the field.
    void open_popup();

    QWidget* popup() const;
    VTimeSelect* select() const { return select_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Shows the popup under the field whose top-left corner stands at the global
    // point.
    void open_popup_at(QPoint field_corner);

    PopupFrame* popup_ = nullptr;
    VTimeSelect* select_ = nullptr;
};
