// The debug console's interpreter: the process-wide registry of the command
// handlers, one per handler type.
#pragma once

#include "app/mixins/logging/writer.h"

#include <QtCore/QMap>

namespace mixins {
class console_handler;
}

namespace console {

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

private:
    interpreter();

    QMap<int, mixins::console_handler*> handlers;
};

} // namespace console
