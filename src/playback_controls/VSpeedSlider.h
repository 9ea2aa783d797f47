// The grid bar's speed control: a slider over speeds that are powers of two, from
// 1/max to max, with a less and a more button and the chosen speed's label.
#pragma once

#include <QtCore/QPair>
#include <QtCore/QVector>
#include <QtWidgets/QWidget>

#include <cstdint>

class QLabel;
class QPushButton;
class QSlider;

class VSpeedSlider : public QWidget
{
    Q_OBJECT

public:
    explicit VSpeedSlider(QWidget* parent = nullptr);

    // Speeds 2^-n … 2^n for n = the whole part of log2(max), ×1 selected; nothing
    // for 0.
    void set_range(uint64_t max);
    double speed() const;
    bool is_normal_speed() const;
    // Selects ×1.
    void reset_speed();
    // The (label, speed) entries, slowest first.
    const QVector<QPair<QString, double>>& speed_list() const { return entries; }

signals:
    void speedChanged(double value);

public slots:
    void on_less_btn_clicked();
    void on_more_btn_clicked();
    void on_slider_valueChanged(int value);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The widest label, so that the row keeps its width when the label changes.
    void update_label_width();

    QVector<QPair<QString, double>> entries;
    QPushButton* less_btn = nullptr;
    QSlider* slider = nullptr;
    QPushButton* more_btn = nullptr;
    QLabel* label = nullptr;
};
