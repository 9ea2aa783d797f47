// A small horizontal meter: a sound level from 0 to 1 as a green-to-red bar inside a
// white frame.
#pragma once

#include <QtWidgets/QWidget>

class VMicLevel : public QWidget
{
    Q_OBJECT

public:
    explicit VMicLevel(QWidget* parent = nullptr);

    // Stores the level as given (above 1 the bar passes the frame) and repaints.
    void setLevel(double level);
    double level() const { return current; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double current = 0;
};
