// One node of the debug console's command tree: the handler type that serves it,
// its number, the kinds of its arguments and its subcommands.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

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

// "invalid", "logs_window", "server", "sse"; empty for any other number.
QString handler_type_name(int type);

// The declared kind of one argument.
namespace argument_type {
enum : int {
    list = 1,   // QStringList: split at ";", empty parts skipped, parts trimmed
    number = 2, // int, a decimal integer
    string = 3, // QString, the token as typed
};
} // namespace argument_type

// One command, or a group of commands (number 0, cannot be executed). A plain
// value, copied freely.
struct command {
    int handler = handler_type::invalid;
    // The number the handler switches on; 0 marks a group.
    int id = 0;
    QList<int> arguments;          // required, in order
    QList<int> optional_arguments; // may follow the required ones, in order
    // Children by lower-case name.
    QMap<QString, command> subcommands;
};

} // namespace console
