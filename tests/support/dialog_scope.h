// Puts the given dialog runners in place for one scope and the previous ones back
// after it, whatever way the scope is left.
#pragma once

#include "widgets/dialog_runners.h"

namespace testsupport {

class dialog_scope
{
public:
    explicit dialog_scope(widgets::dialog_runners runners)
        : previous(widgets::dialog_runners::install(std::move(runners)))
    {
    }
    ~dialog_scope() { widgets::dialog_runners::install(std::move(previous)); }
    dialog_scope(const dialog_scope&) = delete;
    dialog_scope& operator=(const dialog_scope&) = delete;

private:
    widgets::dialog_runners previous;
};

} // namespace testsupport
