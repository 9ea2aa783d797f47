// A stack of pages whose size hints are those of the page shown: a page that is not
// shown sets no minimum for the window around it.
#pragma once

#include <QtWidgets/QStackedWidget>

class VPageStack : public QStackedWidget
{
    Q_OBJECT

public:
    explicit VPageStack(QWidget* parent = nullptr);

    // The shown page's hints (with the frame); without a page, the empty stack's.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The shown page's height at a width: a scroll area sizes the stack by it, and
    // the tallest hidden page must not stretch the shown one past the area.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QSize with_frame(const QSize& size) const;
};
