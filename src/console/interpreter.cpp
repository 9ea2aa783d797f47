#include "console/interpreter.h"

namespace console {

interpreter* interpreter::instance()
{
    static interpreter* const the_interpreter = new interpreter;
    return the_interpreter;
}

interpreter::interpreter()
    : mixins::logging::writer(logs::category::console, QString())
{
}

interpreter::~interpreter() = default;

void interpreter::register_handler(int type, mixins::console_handler* handler)
{
    if (handlers.contains(type)) {
        error(QStringLiteral("register_handler"), QStringLiteral("Handler for type %1 already registered!").arg(type));
        return;
    }
    handlers.insert(type, handler);
    info(QStringLiteral("register_handler"), QStringLiteral("Registered console handler for type %1").arg(type));
}

} // namespace console
