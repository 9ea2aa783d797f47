// What the debug console hands to a command handler: the handler type that
// serves a command and the command's number within that type.
#pragma once

namespace console {

// Which handler serves a command.
namespace handler_type {
enum : int {
    invalid = 0, // commands of the interpreter itself
    logs_window = 1,
    server = 2,
    sse = 3,
};
} // namespace handler_type

// One command of the console: its handler type and its number, which the
// handler switches on (0 marks a group that cannot be executed).
struct command {
    int handler = handler_type::invalid;
    int id = 0;
};

} // namespace console
