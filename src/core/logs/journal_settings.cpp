// The journal's switches: collection on and off, standard output, the log file's
// folder and forced path, the record limit, and the start-up rotation.
#include "core/logs/journal.h"

#include "core/logs/journal_files.h"
#include "core/logs/journal_lock.h"

namespace logs {

void journal::set_stdout_enabled(bool value)
{
    lock guard(this);
    stdout_enabled = value;
}

void journal::set_stdout_limit(qint64 limit)
{
    lock guard(this);
    stdout_limit = limit;
}

void journal::set_output(output_function function)
{
    lock guard(this);
    output = std::move(function);
}

void journal::set_file_failure_listener(file_failure_function listener)
{
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    file_failure = std::move(listener);
}

void journal::set_file_write_listener(file_write_function listener)
{
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    file_write = std::move(listener);
}

void journal::start()
{
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    rotate();
}

void journal::apply_settings(const logs::log_file_options& settings)
{
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    logging = settings;
    if (settings.enable != file_output) {
        file_output = settings.enable;
        if (!file_output && force_path.isEmpty())
            file.close();
    }
    if (settings.directory != directory) {
        directory = settings.directory;
        file.close();
        // The start-up rotation ran before the settings were applied, in the folder
        // in use then: a folder taken over is rotated now, with the new rotation keys.
        rotate();
    }
}

void journal::set_force_path(const QString& path)
{
    lock guard(this);
    if (path == force_path)
        return;
    force_path = path;

    bool is_on = false;
    bool opened = true;
    {
        std::lock_guard<std::mutex> files(settings_mutex);
        is_on = enabled;
        if (is_on) {
            file.close();
            // Without file output the configured folder gets no file until it is switched on.
            if (file_output || !force_path.isEmpty())
                opened = open_log_file();
        }
    }

    const QString function = QStringLiteral("set_force_path");
    if (!is_on) {
        // Recorded although collection is off, but kept out of the (unopened) file.
        store_locked(make_record(message_level::info, category, log_name(), function,
                                 QStringList{tr("Forced log path to \"%1\", but logging is disabled").arg(path)},
                                 flag::merge),
                     true, false);
    } else if (opened) {
        store_locked(make_record(message_level::info, category, log_name(), function,
                                 QStringList{tr("Forcefully set log path to \"%1\"").arg(path)}, flag::merge),
                     false);
    } else {
        store_locked(
            make_record(message_level::warning, category, log_name(), function,
                        QStringList{tr("Unable to set forced log path to \"%1\": location access error").arg(path)},
                        flag::merge),
            false);
    }
    if (!guard.is_reentered())
        run_pending_locked();
}

QStringList journal::list_log_files()
{
    lock guard(this);
    return log_files_in(log_directory(directory, false));
}

void journal::set_enabled(bool value)
{
    lock guard(this);
    bool changed = false;
    {
        std::lock_guard<std::mutex> settings(settings_mutex);
        changed = enabled != value;
        enabled = value;
    }
    collecting = value;
    if (!changed)
        return;
    const QString text = tr("Logging %1").arg(value ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    store_locked(make_record(message_level::info, category, log_name(), QStringLiteral("set_enabled"),
                             QStringList{text}, flag::merge),
                 true);
    if (!guard.is_reentered())
        run_pending_locked();
}

void journal::set_max_count(qint64 count)
{
    std::lock_guard<std::mutex> settings(settings_mutex);
    max_count = count;
    trim_limit.store(count, std::memory_order_relaxed);
}

} // namespace logs
