// Collects the kinds of change raised by one operation of the settings manager,
// each at most once, and hands them over together.
#pragma once

#include "settings/notify.h"

#include <QtCore/QList>

#include <functional>

namespace settings {

class debug_settings;
class user_settings;

class notifier
{
public:
    using callback_function = std::function<void(const QList<notify>&)>;

    explicit notifier(callback_function callback);

    // Queues kind unless it is already queued.
    void add(notify kind);
    // Queues the kinds whose settings differ between the next and the current user
    // settings, in a fixed order.
    void diff_user(const user_settings& next, const user_settings& current);
    // Hands the queue to the callback (when set and not empty) and empties it.
    void fire();

    QList<notify> queued() const { return queue; }

private:
    callback_function callback;
    QList<notify> queue;

public:
    // Queues extended_debug when the two extended-debug flags differ.
    void diff_debug(const debug_settings& next, const debug_settings& current);
};

} // namespace settings
