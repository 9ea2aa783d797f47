// The message that ends the launcher after repeated failures of the application.
#pragma once

#include <functional>

class QMessageBox;

namespace utils {

// Shows the prepared message box; tests replace it so that nothing blocks.
using message_box_runner = std::function<void(QMessageBox& box)>;

// Shows the critical failure message, then ends the event loop with exit code 1.
void launcher_failure_message();
void launcher_failure_message(const message_box_runner& run);

} // namespace utils
