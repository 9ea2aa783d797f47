#include "core/utils/desktop.h"

#include "core/utils/constants.h"
#include "core/utils/core_log.h"
#include "core/utils/sound_player.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>

namespace utils {

namespace {

using logs::message_level;

// How long the file manager may take to answer on the bus.
constexpr int dbus_timeout_ms = 5000;

desktop_calls& current_calls()
{
    static desktop_calls calls = default_desktop_calls();
    return calls;
}

void play_sound_effect(const QString& path);

} // namespace

desktop_calls default_desktop_calls()
{
    desktop_calls calls;
    calls.play_sound = play_sound_effect;
    calls.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    calls.show_in_folder = [](const QString& path) {
        return show_items_over_dbus(QDBusConnection::sessionBus(), path);
    };
    return calls;
}

desktop_calls set_desktop_calls(desktop_calls calls)
{
    desktop_calls previous = current_calls();
    current_calls() = std::move(calls);
    return previous;
}

bool show_items_over_dbus(const QDBusConnection& bus, const QString& path)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, dbus_timeout_ms);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void open_url(const QString& url)
{
    current_calls().open_url(QUrl(url, QUrl::TolerantMode));
}

void open_path(const QString& path, bool in_folder, bool select_item)
{
    const QString function = QStringLiteral("open_path");
    const QFileInfo info(path);
    if (!info.exists()) {
        core_log(message_level::warning, function, QStringLiteral("Path does not exist: \"%1\"").arg(path));
        return;
    }
    if (in_folder && select_item) {
        if (current_calls().show_in_folder(info.absoluteFilePath()))
            return;
        core_log(message_level::warning, function,
                 QStringLiteral("Failed to show in file manager: \"%1\"").arg(path));
    }
    const QString target = in_folder ? info.absolutePath() : path;
    if (!current_calls().open_url(QUrl::fromLocalFile(target)))
        core_log(message_level::warning, function, QStringLiteral("Failed to optn path: \"%1\"").arg(target));
}

void play_alarm_sound()
{
    play_alarm_sound(alarm_sound_path);
}

void play_alarm_sound(const QString& path)
{
    if (current_calls().play_sound)
        current_calls().play_sound(path);
}

namespace {

void play_sound_effect(const QString& path)
{
    // One sound at a time, on the player's own thread: a flood of alarms costs a
    // check apiece, and the audio system never holds this thread.
    sound_player* player = sound_player::instance();
    if (!player) {
        core_log(message_level::warning, QStringLiteral("play_alarm_sound"),
                 QStringLiteral("No application to play \"%1\"").arg(path));
        return;
    }
    player->play(path);
}

} // namespace

void restart_to_login()
{
    QCoreApplication::exit(exit_code_restart_to_login);
}

void restart_application()
{
    QCoreApplication::exit(exit_code_restart);
}

} // namespace utils
