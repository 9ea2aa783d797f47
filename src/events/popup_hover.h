// The pointer over a popup, for its style sheet: Qt style sheets do not evaluate a
// pseudo-state such as ":hover" on an ancestor, so the popup's texts follow a
// dynamic property instead.
#pragma once

#include <QtCore/QObject>

class QWidget;

namespace events {

// Sets the popup's property "hovered" while the pointer is over it (enter to leave)
// and polishes the popup and its widgets again after each change, so that rules such
// as `VPopupElement[hovered="true"] QLabel` apply only under the pointer. Child of
// the popup.
class popup_hover : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* property = "hovered";

    explicit popup_hover(QWidget* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_hovered(bool hovered);

    QWidget* popup;
};

} // namespace events
