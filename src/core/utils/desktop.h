// Talking to the desktop: opening addresses, files and folders, playing
// sounds, and ending the application with the codes the launcher restarts on.
#pragma once

#include <QtCore/QString>

#include <functional>

class QDBusConnection;
class QUrl;

namespace utils {

// Exit codes of the application process that make the launcher start it again:
// at the login window, or at once.
constexpr int exit_code_restart_to_login = 175;
constexpr int exit_code_restart = 176;
// Exit code of a later start that found a copy for its configuration folder running
// but not answering: the launcher ends with it too, without starting the run again.
constexpr int exit_code_copy_not_answering = 174;

// What the helpers ask of the desktop. Tests put in their own, so that no
// desktop program starts.
struct desktop_calls {
    // Opens an address with the desktop's default handler.
    std::function<bool(const QUrl& url)> open_url;
    // Shows the file's folder in the file manager with the file selected.
    std::function<bool(const QString& path)> show_in_folder;
    // Plays a sound file or ":" resource once, without waiting.
    std::function<void(const QString& path)> play_sound;
};

// QDesktopServices for addresses, the session bus's file manager for folders.
desktop_calls default_desktop_calls();
// Replaces the calls in use (GUI thread only); returns the previous ones.
desktop_calls set_desktop_calls(desktop_calls calls);

// Asks the file manager on the bus (org.freedesktop.FileManager1.ShowItems) to
// show the file selected in its folder; false when none answers in time.
bool show_items_over_dbus(const QDBusConnection& bus, const QString& path);

// Opens the address (parsed tolerantly) with the desktop's default handler.
void open_url(const QString& url);
// Opens a file or folder, or the folder that holds it (in_folder), with the
// file selected when the file manager can (select_item too).
void open_path(const QString& path, bool in_folder, bool select_item);

// Plays utils::alarm_sound_path, or the given file or ":" resource, once.
// Returns at once; a missing file or no audio output is logged, not raised.
void play_alarm_sound();
void play_alarm_sound(const QString& path);

// End the application's event loop; the launcher then restarts it.
void restart_to_login();
void restart_application();

} // namespace utils
