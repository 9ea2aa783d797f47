// A button that reports press and release as pressed(true/false); a release comes
// no sooner than the minimum hold time after the press.
#pragma once

#include <QtCore/QDateTime>
#include <QtWidgets/QPushButton>

namespace utils {
class clock;
}

class VHoldButton : public QPushButton
{
    Q_OBJECT

public:
    // Times come from `clock` (nullptr: the system clock).
    explicit VHoldButton(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    void setMinHoldTime(quint32 ms);

signals:
    void pressed(bool pressed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    utils::clock* clock;
    QDateTime press_time;
    quint32 min_hold_ms = 0;
};
