#include "settings/notifier.h"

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

} // namespace settings
