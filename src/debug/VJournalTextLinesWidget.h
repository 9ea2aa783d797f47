// The gutter of the journal text view: the record id or line number of each block.
#pragma once

#include <QtWidgets/QWidget>

namespace debug {

class VJournalTextWidget;

class VJournalTextLinesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VJournalTextLinesWidget(VJournalTextWidget* view);

    // The view's gutter width, height 0.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VJournalTextWidget* view;
};

} // namespace debug
