#include "settings/manager.h"

namespace settings {

manager* manager::instance()
{
    static manager* const the_manager = new manager;
    return the_manager;
}

manager::manager()
    : mixins::logging::writer(logs::category::core, QStringLiteral("settings::manager"))
{
}

settings::app_settings manager::app_settings() const
{
    return app;
}

settings::account manager::current_account() const
{
    return account;
}

} // namespace settings
