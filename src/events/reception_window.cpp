#include "events/reception_window.h"

namespace events {

qint64 reception_window::add(qint64 at_s, qint64 delay_s)
{
    if (delay_s < 0)
        return -1;
    while (!least.empty() && least.front().at_s <= at_s - window_s)
        least.pop_front();
    while (!least.empty() && least.back().least_s >= delay_s)
        least.pop_back();
    // A larger delay of the same second leaves with it and never becomes the least.
    if (least.empty() || least.back().at_s != at_s)
        least.push_back(second{at_s, delay_s});
    return delay_s - least.front().least_s;
}

} // namespace events
