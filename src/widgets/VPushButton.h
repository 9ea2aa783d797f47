// A push button with Ctrl+click and Ctrl+Alt+click signals in place of a click.
#pragma once

#include <QtWidgets/QPushButton>

class VPushButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

signals:
    void ctrl_alt_clicked();
    void ctrl_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
