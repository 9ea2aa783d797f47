// Base of every object that reacts to settings changes. The deriving class is a
// QObject that also declares settings_updated(settings::notify) as a slot; the
// manager's subscription connects to it through a queued connection.
#pragma once

#include "settings/notify.h"

namespace settings {

class reader
{
public:
    reader() = default;
    virtual ~reader() = default;

    virtual void settings_updated(settings::notify kind) = 0;
};

} // namespace settings
