#include "common/application.h"

namespace common {

application* application::instance()
{
    static application* const the_application = new application;
    return the_application;
}

bool application::edit_mode() const
{
    return m_edit_mode.load();
}

void application::set_edit_mode(bool value)
{
    m_edit_mode.exchange(value);
}

} // namespace common
