// A settings manager over a temporary folder whose debug settings a test shapes.
#pragma once

#include "settings/manager.h"

#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

namespace debugtest {

struct settings_scope {
    QTemporaryDir dir;
    std::unique_ptr<settings::manager> manager;

    settings_scope()
    {
        settings::manager::locations where;
        where.app_dir = dir.path();
        where.config_dir = dir.path();
        where.config_dirs = QStringList{dir.path()};
        manager = std::make_unique<settings::manager>(where);
    }

    // Applies the change to a writable copy of the debug settings and stores it.
    void debug(const std::function<void(settings::debug_settings&)>& change, bool writable = true)
    {
        settings::debug_settings copy = manager->debug_settings();
        if (writable)
            copy.clear_read_only();
        change(copy);
        manager->set_debug_settings(copy);
    }
};

} // namespace debugtest
