// The grid bar's zoom control: a slider over the zoom levels, the finest at the
// right end (value 0) and the coarsest at the left (1 - count), with a less and a
// more button. Outward it speaks in zoom indexes (the negated slider value).
#pragma once

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class QPushButton;
class QSlider;

class VZoomSlider : public QWidget
{
    Q_OBJECT

public:
    explicit VZoomSlider(QWidget* parent = nullptr);

    // The slider runs from 1 - count to 0.
    void set_levels(const QList<double>& levels);
    QList<double> levels() const { return zoom_levels; }

signals:
    // The zoom index after every real change of the slider.
    void valueChanged(int value);

public slots:
    // Shows the zoom index.
    void setValue(int value);
    void on_less_btn_clicked();
    void on_more_btn_clicked();
    void on_slider_valueChanged(int value);

private:
    QList<double> zoom_levels;
    QPushButton* less_btn = nullptr;
    QSlider* slider = nullptr;
    QPushButton* more_btn = nullptr;
};
