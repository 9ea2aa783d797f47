// The panel in a camera cell's corner on which the alarm monitor shows the event
// that raised an alarm: a header, the event's image and a description. The texts
// (a server's) are shown as written, each line elided to the cell's width (the
// panel follows the cell's resizes), the whole text in the label's tool tip.
#pragma once

#include <QtWidgets/QWidget>

class QLabel;

class VEventInfoOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit VEventInfoOverlay(QWidget* parent = nullptr);

    // Empties the three labels; only the top one stays visible.
    void clear();
    void set_top_text(const QString& text);
    // Hidden while the text is empty.
    void set_bottom_text(const QString& text);
    // Hidden while the pixmap is null.
    void set_image(const QPixmap& image);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    void fit();
    void show_text(QLabel* label, const QString& text);

    QString top_text;
    QString bottom_text;
    QLabel* top = nullptr;
    QLabel* image = nullptr;
    QLabel* bottom = nullptr;
};
