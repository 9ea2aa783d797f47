// The hour, minute and second boxes of the time field's popup.
#pragma once

#include <QtCore/QTime>
#include <QtWidgets/QWidget>

class QLabel;
class QSpinBox;

class VTimeSelect : public QWidget
{
    Q_OBJECT

public:
    // The boxes start at the current local time.
    explicit VTimeSelect(QWidget* parent = nullptr);

    // Sets the hour, minute and second boxes in this order; each box that changes
    // emits changed with the boxes set so far.
    void set_time(const QTime& time);

signals:
    void changed(QTime time);

public slots:
    // Emits changed with the time of the boxes (milliseconds 0).
    void time_changed();

private:
    QLabel* label = nullptr;
    QSpinBox* hour = nullptr;
    QSpinBox* minute = nullptr;
    QSpinBox* second = nullptr;
};
