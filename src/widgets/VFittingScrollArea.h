// A scroll area that asks for its content's whole size and scrolls only when the
// layout around it gives it less: a wide control keeps its own minimum inside the
// area instead of setting the window's.
#pragma once

#include <QtWidgets/QScrollArea>

class VFittingScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit VFittingScrollArea(QWidget* content, QWidget* parent = nullptr);

    // The content's size hint (at least its minimum) with the frame, uncapped.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
