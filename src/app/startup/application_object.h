// What every mode does once its application object exists.
#pragma once

namespace startup {

// The application name (the product name), no context-help button in dialogs and
// "uint64_t" as a meta-type name.
void set_up_application_object();

} // namespace startup
