// A label that reports presses.
#pragma once

#include <QtWidgets/QLabel>

class VClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
