#include "support/file_manager_bus.h"
#include "support/test_support.h"

#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>

namespace testsupport {

namespace {
const QString service_name = QStringLiteral("file-manager-service");
const QString caller_name = QStringLiteral("file-manager-caller");
} // namespace

file_manager_bus::file_manager_bus() = default;

file_manager_bus::~file_manager_bus()
{
    if (installed)
        utils::set_desktop_calls(former);
    QDBusConnection::disconnectFromBus(caller_name);
    QDBusConnection::disconnectFromBus(service_name);
    thread.quit();
    thread.wait(testsupport::event_deadline_ms);
}

bool file_manager_bus::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool file_manager_bus::start(utils::desktop_calls calls)
{
    if (!bus.start(folder.path()))
        return false;
    file_manager.moveToThread(&thread);
    thread.start();
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, service_name);
    if (!service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &file_manager,
                                QDBusConnection::ExportAllSlots)
        || !service.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return false;
    const QString address = bus.address;
    calls.show_in_folder = [address](const QString& path) {
        return utils::show_items_over_dbus(QDBusConnection::connectToBus(address, caller_name), path);
    };
    former = utils::set_desktop_calls(calls);
    installed = true;
    return true;
}

} // namespace testsupport
