// Fuzzes the settings files as the program loads them at start-up: the application,
// user or debug file read by the settings manager, upgraded from an older format
// when the user file asks for it, then saved and loaded once more.
#include "settings/exceptions.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "settings/user_settings_file.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString& folder()
{
    static const QString path = [] {
        // In memory where there is such a folder: the settings are written through
        // QSaveFile, which waits for the disk.
        const QString scratch = fuzz::scratch_folder("fuzz_settings");
        // The legacy settings store of this run lives in the scratch folder too.
        qputenv("HOME", scratch.toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(scratch).filePath(QStringLiteral("xdg")).toUtf8());
        fuzz::ensure_application<QCoreApplication>("fuzz_settings");
        fuzz::quiet_journal();
        return QDir(scratch).filePath(QStringLiteral("run"));
    }();
    return path;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
}

// Loads as the start-up does: every upgrade confirmed, a failed one gone past. A
// file of a newer format stops the loading with future_version, which the start-up
// reports; any other exception would end the program.
void load(const settings::manager::locations& where)
{
    settings::manager manager(where);
    settings::load_callbacks callbacks;
    callbacks.confirm_upgrade = [](unsigned, unsigned) { return std::make_tuple(true, false); };
    callbacks.backup_failed = [](const QString&) {};
    callbacks.upgrade_failed = [](unsigned) { return true; };
    try {
        if (!manager.load(callbacks))
            return;
    } catch (const settings::exceptions::future_version&) {
        return;
    }
    (void)manager.app_settings();
    (void)manager.debug_settings();
    (void)manager.current_account();
    (void)manager.selected_view();
    (void)manager.user_settings();
    (void)settings::read_stored_accounts(manager.user_file_path());
    manager.save_all();
}

} // namespace

// Byte 0 picks the file the rest is: 0 the application file, 1 the user file, 2 the
// debug file. The others hold the smallest files of the present format, so that no
// import of legacy settings starts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString& dir = folder();
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir))
        abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QByteArray smallest = "{\"version\": 3}";
    const int which = data[0] % 3;
    write(QDir(dir).filePath(QStringLiteral("velunar.app.json")), which == 0 ? bytes : smallest);
    write(QDir(dir).filePath(QStringLiteral("velunar.user.json")), which == 1 ? bytes : smallest);
    write(QDir(dir).filePath(QStringLiteral("velunar.debug.json")), which == 2 ? bytes : QByteArray("{}"));

    settings::manager::locations where;
    where.app_dir = dir;
    where.config_dir = dir;
    where.config_dirs = QStringList{dir};
    // Once as found, once as written back.
    load(where);
    load(where);
    return 0;
}
