// The desktop's file manager for a test: a private bus of the test's own, a fake
// file manager answering on it from a thread of its own, and the program's "show in
// folder" call pointed at it. Everything is undone when it goes, however the test ends.
#pragma once

#include "support/fake_file_manager.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include "core/utils/desktop.h"

#include <QtCore/QThread>

namespace testsupport {

class file_manager_bus
{
public:
    file_manager_bus();
    ~file_manager_bus();
    file_manager_bus(const file_manager_bus&) = delete;
    file_manager_bus& operator=(const file_manager_bus&) = delete;

    // Whether dbus-daemon is installed (a test skips without it).
    static bool available();
    // Starts the bus and the file manager and installs the desktop calls: `calls`
    // with its show_in_folder pointed at the bus. False when any step fails.
    bool start(utils::desktop_calls calls = {});

    // Every item URI the file manager was asked to show so far.
    QStringList shown() { return file_manager.shown(); }

private:
    temp_dir folder;
    private_bus bus;
    QThread thread;
    fake_file_manager file_manager;
    utils::desktop_calls former;
    bool installed = false;
};

} // namespace testsupport
