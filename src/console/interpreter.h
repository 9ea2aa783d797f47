// The debug console's interpreter: turns a typed line into a command path and its
// arguments, finds the command in the fixed command tree, checks and converts the
// arguments, and hands the command to the handler registered for its type. Every
// outcome is a journal record of category "Console". GUI thread only; no locks.
#pragma once

#include "core/mixins/logging/writer.h"
#include "console/command.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <exception>
#include <string>

namespace mixins {
class console_handler;
}

namespace console {

// A bad argument list; thrown by parse_arguments, caught by execute.
class interpreter_exception : public std::exception
{
public:
    explicit interpreter_exception(const QString& message);
    const char* what() const noexcept override;

private:
    std::string text;
};

class interpreter : public mixins::logging::writer
{
public:
    // The process-wide interpreter, created on first use and never destroyed.
    static interpreter* instance();

    ~interpreter() override;
    interpreter(const interpreter&) = delete;
    interpreter& operator=(const interpreter&) = delete;

    // Stores the handler of a type; a type that already has one keeps it and
    // the new handler is refused with an error record. The handler is not owned.
    void register_handler(int type, mixins::console_handler* handler);
    // Forgets the handler of the type when it is this one (a handler being destroyed).
    void unregister_handler(int type, mixins::console_handler* handler);

    // One typed line: "path.of.command arguments…".
    void parse(const QString& line);
    // Resolves the path through one level of the tree.
    void process(const QMap<QString, command>& level, QStringList path, const QString& arguments,
                 const QString& line);
    // Converts the arguments and dispatches the command.
    void execute(const command& cmd, const QString& arguments);
    // The tokens of the argument text converted by the command's kinds.
    static QVariantList parse_arguments(const command& cmd, const QString& arguments);

    // The top level of the command tree.
    const QMap<QString, command>& tree() const { return commands; }

private:
    interpreter();

    QMap<int, mixins::console_handler*> handlers;
    QMap<QString, command> commands;
};

} // namespace console
