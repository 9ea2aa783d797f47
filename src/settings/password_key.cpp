#include "settings/password_key.h"

#include "core/utils/constants.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace settings {

namespace {

struct key_holder {
    QMutex mutex;
    QByteArray key;
    bool set = false;
};

key_holder& holder()
{
    static key_holder h;
    return h;
}

} // namespace

QByteArray account_password_key()
{
    key_holder& h = holder();
    QMutexLocker lock(&h.mutex);
    return h.set ? h.key : utils::password_key;
}

void set_account_password_key(const QByteArray& key)
{
    key_holder& h = holder();
    QMutexLocker lock(&h.mutex);
    h.key = key;
    h.set = !key.isEmpty();
}

} // namespace settings
