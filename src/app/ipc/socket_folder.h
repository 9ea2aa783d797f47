// The folder of the single-instance socket: one that only its user can open.
#pragma once

#include <QtCore/QString>

#include <sys/types.h>

namespace utils::ipc {

// Why a folder is not private to a user.
enum class folder_fault {
    none,
    unreadable,    // missing, or its status cannot be read
    symbolic_link, // a link, wherever it points
    not_directory,
    foreign_owner, // owned by another user
    open_mode,     // its permission bits are not exactly 0700
};

// What checking a folder found.
struct folder_status {
    folder_fault fault = folder_fault::none;
    uid_t owner = 0; // the folder's, once read
    mode_t mode = 0; // its permission bits, once read
    int error = 0;   // errno of an unreadable folder
};

// Checks the folder itself (a link is not followed): a real directory owned by owner
// with mode 0700.
folder_status check_private_folder(const QString& path, uid_t owner);
// The fault as the log shows it ("a symbolic link", "mode 0755, not 0700", ...);
// empty for none.
QString folder_fault_text(const folder_status& status);

// The per-user folder in the temporary folder, used without XDG_RUNTIME_DIR.
QString own_temp_folder();

// The environment variable in which the launcher hands the folder it made itself
// (make_private_folder) to the application runs it starts.
constexpr char handed_folder_variable[] = "VELUNAR_IPC_DIR";

// The folder of this user's local sockets: the folder handed in handed_folder_variable
// when it is set and passes check_private_folder, else XDG_RUNTIME_DIR when it is set
// and passes, else own_temp_folder(), created 0700 when it is missing and checked, not
// trusted, when it exists. A folder that fails the check is left as it is and logged
// ("IPC folder %1 refused: %2": a warning for the handed folder and XDG_RUNTIME_DIR,
// which fall back, critical for the per-user folder). Empty when there is no private
// folder.
QString socket_folder();
// The same without the handed folder: XDG_RUNTIME_DIR or own_temp_folder(), checked
// and logged alike. Where every process of the user meets, whichever launcher
// started it.
QString user_socket_folder();
// A new folder of this user's own, with a name nobody could take first
// ("vlnr-<uid>-XXXXXX" in the temporary folder, made 0700 by mkdtemp): for the
// launcher when socket_folder() has none. Empty when it cannot be made.
QString make_private_folder();
// True for a plain file name: not empty, no '/', not "." or "..".
bool is_plain_name(const QString& name);
// The path of the socket named name in socket_folder(); empty when there is no
// private folder, or when name is not a plain file name (a name with a '/', "." or
// "..", which could lead out of the folder).
QString socket_path(const QString& name);

} // namespace utils::ipc
