#include "player/network_pool.h"

#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>

namespace player {

network_pool& network_pool::current()
{
    // Managers still held when a thread ends are left to their holders: a held
    // place is always handed back before its holder goes.
    static thread_local network_pool pool;
    return pool;
}

QNetworkAccessManager* network_pool::acquire()
{
    for (entry& e : entries) {
        if (e.streams < streams_per_manager) {
            ++e.streams;
            return e.manager;
        }
    }
    entries.push_back({new QNetworkAccessManager(), 1});
    return entries.back().manager;
}

void network_pool::release(QNetworkAccessManager* manager)
{
    if (!manager)
        return;
    if (manager->thread() == QThread::currentThread()) {
        current().give_back(manager);
        return;
    }
    QMetaObject::invokeMethod(manager, [manager] { current().give_back(manager); }, Qt::QueuedConnection);
}

void network_pool::give_back(QNetworkAccessManager* manager)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [manager](const entry& e) { return e.manager == manager; });
    if (found == entries.end())
        return;
    if (--found->streams > 0)
        return;
    entries.erase(found);
    // Its replies are released with deleteLater too, and it may be inside one of its
    // own calls here.
    manager->deleteLater();
}

int network_pool::streams() const
{
    int n = 0;
    for (const entry& e : entries)
        n += e.streams;
    return n;
}

} // namespace player
