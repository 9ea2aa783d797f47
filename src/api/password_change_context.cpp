#include "api/password_change_context.h"

namespace api {

bool password_change_context::is_valid() const
{
    return !server_address.isEmpty() && !session_id.isEmpty();
}

} // namespace api
