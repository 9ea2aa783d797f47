#include "settings/notifier.h"

#include "settings/debug_settings.h"

namespace settings {

notifier::notifier(callback_function function)
    : callback(std::move(function))
{
}

void notifier::add(notify kind)
{
    if (!queue.contains(kind))
        queue.append(kind);
}

void notifier::fire()
{
    if (!callback || queue.isEmpty())
        return;
    const QList<notify> kinds = queue;
    queue.clear();
    callback(kinds);
}

void notifier::diff_debug(const debug_settings& next, const debug_settings& current)
{
    if (next.extended_debug != current.extended_debug)
        add(notify::extended_debug);
}

} // namespace settings
