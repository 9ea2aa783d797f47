#include "settings/notify.h"

namespace settings {

void register_notify_meta_type()
{
    qRegisterMetaType<notify>("settings::notify");
}

} // namespace settings
