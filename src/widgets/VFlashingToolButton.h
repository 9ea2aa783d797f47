// A checkable tool button that, unchecked by the program, flashes the "warning"
// style once: from 200 ms to 400 ms after the call.
#pragma once

#include <QtWidgets/QToolButton>

namespace utils {
class clock;
}

class VFlashingToolButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int flash_ms = 200;
    // Flash times come from `clock` (nullptr: the system clock).
    explicit VFlashingToolButton(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    void uncheckAndFlash();

private slots:
    void blinker();

private:
    void schedule();
    utils::clock* clock;
    bool lit = false;
    bool flashing = false;
};
