// The SIP account requests of api::client.
#include "api/client.h"

namespace api {

void client::load_sip_data()
{
}

} // namespace api
