#include "api/async_cb.h"

namespace api {

int async_cb_type()
{
    static const int id = qRegisterMetaType<async_cb>("api::async_cb");
    return id;
}

} // namespace api
