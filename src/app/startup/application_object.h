// What every mode does once its application object exists, and the guard around its
// making.
#pragma once

namespace startup {

// The application name (the product name), no context-help button in dialogs and
// "uint64_t" as a meta-type name.
void set_up_application_object();

// Held while the application object is made: a fatal message meanwhile (Qt's
// platform finding no display) prints "<product>: no display could be opened: <Qt's
// message>" on standard error and ends the process with 1, instead of aborting with
// a crash report. Other messages go where they went before.
class display_guard
{
public:
    display_guard();
    ~display_guard();
    display_guard(const display_guard&) = delete;
    display_guard& operator=(const display_guard&) = delete;
};

} // namespace startup
