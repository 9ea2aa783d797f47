// The user's player kind and stream data time-out, set for a scope of a test.
#pragma once

#include "settings/manager.h"
#include "settings/user_settings.h"

namespace grid_test {

struct player_settings {
    settings::user_settings saved;
    player_settings(int kind, int data_timeout_s)
    {
        settings::manager* manager = settings::manager::instance();
        saved = manager->user_settings();
        settings::user_settings user = saved;
        user.common.player = kind;
        user.common.stream_data_timeout = data_timeout_s;
        manager->set_user_settings(manager->current_account(), user);
    }
    ~player_settings()
    {
        settings::manager* manager = settings::manager::instance();
        manager->set_user_settings(manager->current_account(), saved);
    }
};

} // namespace grid_test
