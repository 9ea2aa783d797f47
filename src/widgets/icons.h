// The ":svg/" icons of the shared widgets, compiled into the static resource library.
#pragma once

namespace widgets {
// Makes the ":svg/" icons available (the resource library is static); once is enough,
// more calls are harmless.
void init_icons();
} // namespace widgets
