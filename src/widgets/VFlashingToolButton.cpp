#include "widgets/VFlashingToolButton.h"

#include "core/utils/clock.h"
#include "core/utils/widgets.h"

VFlashingToolButton::VFlashingToolButton(QWidget* parent, utils::clock* clock)
    : QToolButton(parent)
    , clock(utils::clock::or_system(clock))
{
}

void VFlashingToolButton::uncheckAndFlash()
{
    if (!isChecked())
        return;
    setChecked(false);
    if (!flashing) {
        flashing = true;
        schedule();
    }
}

void VFlashingToolButton::schedule()
{
    clock->single_shot(flash_ms, this, [this] { blinker(); });
}

void VFlashingToolButton::blinker()
{
    if (lit) {
        setProperty("warning", false);
        utils::repolish(this);
        lit = false;
        flashing = false; // the timer stops
        return;
    }
    setProperty("warning", true);
    utils::repolish(this);
    lit = true;
    schedule();
}
