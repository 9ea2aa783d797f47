// The tab bar of the record details dialog: tabs holding a search match carry a
// gold bar along their bottom.
#pragma once

#include <QtCore/QSet>
#include <QtWidgets/QTabBar>

namespace debug {

class VJournalRecordInfoTabBar : public QTabBar
{
    Q_OBJECT

public:
    // Colour and height of the bar under a marked tab.
    static const QColor mark_color;
    static constexpr int mark_height = 3;

    explicit VJournalRecordInfoTabBar(QWidget* parent = nullptr);

    void set_marked(int index, bool marked);
    const QSet<int>& marked() const { return marked_tabs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSet<int> marked_tabs;
};

} // namespace debug
