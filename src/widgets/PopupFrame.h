// A frameless popup (or tool window) that reports being hidden.
#pragma once

#include <QtWidgets/QWidget>

class PopupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit PopupFrame(bool popup, QWidget* parent = nullptr);

signals:
    void wasHidden();

protected:
    void hideEvent(QHideEvent* event) override;
};
