// Process-wide owner of the application, debug and user settings and of their three
// files: loads them at start-up, hands out copies, writes the affected file after
// every change and announces each kind of change once through changed.
//
// Files: "velunar.app.json" in the application folder, the optional
// "velunar.debug.json" (application folder first, then the configuration folders)
// and "velunar.user.json" in the writable configuration folder. Every write replaces
// the whole file atomically with owner-only permissions; a file of a newer format
// than this program knows is never written, and an unusable one is moved aside
// before it is replaced. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "common/sidenav_tags.h"
#include "settings/account.h"
#include "settings/app_settings.h"
#include "settings/debug_settings.h"
#include "settings/load_callbacks.h"
#include "settings/notifier.h"
#include "settings/notify.h"

#include <QtCore/QJsonArray>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace settings {

struct settings_file_content;
class user_settings;

class manager : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Where the three files live.
    struct locations {
        // Holds "velunar.app.json"; the first place of "velunar.debug.json".
        QString app_dir;
        // An installed program's folder is not: its application file is then only read.
        bool app_dir_writable = true;
        // The writable configuration folder, holding "velunar.user.json"; created when missing.
        QString config_dir;
        // Every configuration folder, the writable one first: further places of
        // "velunar.debug.json".
        QStringList config_dirs;
    };

    // The executable's folder and the platform's configuration folders of the
    // application name that start-up has set.
    static locations platform_locations();

    // The program's manager over platform_locations(): created on the first call
    // (GUI thread), never destroyed.
    static manager* instance();

    // A manager over other folders (tests, tools). Nothing is read yet.
    explicit manager(const locations& where);
    ~manager() override;

    // Loads the three files, upgrading an older user file with the callbacks' consent.
    // False when loading must stop. Throws exceptions::future_version when the user file
    // is of a newer format and the callbacks said to go on anyway.
    bool load(const load_callbacks& callbacks);
    // Writes the application, debug (not forced) and user files.
    void save_all();
    // Each writes one file; false when it was not written (the journal says why).
    bool write_app_file();
    bool write_debug_file(bool force);
    bool write_user_file();
    QString debug_file_path() const;
    // Where an unusable user file (unreadable, or not a settings object) that was
    // moved aside is kept; empty when none was. Taken once: the next call gives an
    // empty text until another file is moved aside.
    QString take_kept_user_file();
    // Path of "velunar.user.json" (it need not exist yet).
    QString user_file_path() const;

    // The current account's settings; callers that keep them take a copy.
    const settings::user_settings& user_settings() const;
    // A copy of the application settings.
    settings::app_settings app_settings() const;
    // A copy of the signed-in account; empty login while nobody is signed in.
    settings::account current_account() const;
    settings::debug_settings debug_settings() const;
    bool extended_debug() const;
    bool videowall_enabled() const;
    sidenav_tags::tag_compound selected_view() const;
    QString instance_id() const;

    // Why the last write of the user file failed, or the last change of the user
    // settings was refused; none after a write that succeeded.
    struct user_file_failure {
        enum class kind {
            none,
            newer_format,    // the file is of a newer format: it is never written
            too_large,       // the text would pass max_settings_file_size
            not_moved_aside, // an unusable file stands there and cannot be moved aside
            not_written,     // the system refused the write (detail says why)
            views_limit,     // the views would pass the cells the file may hold
            not_stored,      // the account has no stored settings
        };
        kind what = kind::none;
        // The system's words for not_written; empty otherwise.
        QString detail;
    };
    user_file_failure last_user_file_failure() const { return user_failure; }

    // Stores the settings of the account. For the current account they replace the
    // settings in memory, the changed keys go to the journal and each kind of change is
    // announced; for another stored account they replace that account's element of the
    // file; for an account that is not stored they are refused.
    // False, with an error record saying why, when the change is refused: the account is
    // not stored, the file cannot be written, or the views would pass the cells the user
    // file may hold (common::view::max_file_cells, the other accounts' views counted);
    // the settings in memory then stay those the file holds, nothing is announced, and
    // last_user_file_failure says why.
    bool set_user_settings(const settings::account& owner, const settings::user_settings& next);
    void set_debug_settings(const settings::debug_settings& next);
    // Ignored while the debug settings themselves are read-only.
    void set_extended_debug(bool value);
    // Switches to the account and to its stored settings (defaults when none are stored).
    void set_current_account(const settings::account& next);
    void set_selected_view(const sidenav_tags::tag_compound& tag);
    // Writes all three files. False, with the identity unchanged and nothing written,
    // when the user file cannot take it (a newer format, a failed write).
    bool set_instance_id(const QString& id);
    // Replaces the user's maps; nothing is written (the caller saves). Throws
    // std::invalid_argument for a record that is neither a maps folder nor a map; the
    // maps converted before it stay. False, with the maps unchanged, when their views
    // would pass the cells the user file may hold.
    bool set_maps(const sidenav_tags::record_list& records);

    // The user's maps as side-navigation records.
    sidenav_tags::record_list map_records() const;
    // kind 1: the common views, 0: none, any other: the private views.
    sidenav_tags::record_list view_records(int kind) const;

    // Engineering menu: clears every read-only flag and writes the debug file.
    void enable_debug_write();
    // Makes a debug file of defaults in the application folder (nothing when that
    // folder is not writable), with the read-only flags cleared when writable.
    void create_debug_configuration(bool writable);
    // Writes every key of the debug settings in memory into the debug file.
    void update_debug_configuration();

    // Connects changed to the receiver's slot settings_updated(settings::notify),
    // queued. The receiver derives from settings::reader.
    void subscribe(QObject* receiver);

    // The accounts stored in the user file, each the element of one account. These
    // operations work on the file; the current account and settings stay as they are
    // (but for modify_account's password).
    // An edit changes the accounts array in place; false leaves the file unwritten.
    using accounts_edit = std::function<bool(QJsonArray& accounts)>;
    // Accounts with a login, each once; only those of the server when it is not empty
    // (its scheme aside: "https://srv" lists the accounts of "srv" too).
    QList<settings::account> stored_accounts(const QString& server) const;
    // The servers of the stored accounts, each once (its scheme aside), in order of
    // first appearance.
    QStringList stored_servers() const;
    // Accounts match here by the login exactly and the server ignoring letter case
    // and scheme ("a@Srv" is "a@srv" and "a@https://srv"); the texts are stored as given.
    bool add_account(const settings::account& added);
    // All or nothing: false when two of them are the same account or one is stored.
    // Each gets an element of default settings.
    bool add_accounts(const QList<settings::account>& added);
    // The same with the elements account_elements made for them beforehand (a large
    // import makes them away from the GUI thread).
    bool add_accounts(const QList<settings::account>& added, const QJsonArray& elements);
    // The elements of default settings add_accounts writes for the accounts, in
    // order. Any thread; go_on (when given) is asked before each element with the
    // number made so far, and false ends the work early with an incomplete array.
    static QJsonArray account_elements(const QList<settings::account>& added,
                                       const std::function<bool(int done)>& go_on = {});
    // The bytes the user file would take with the accounts added: its present size
    // and, for each, its element as the file writes it (at most; passwords counted as
    // if every byte were escaped). Above max_settings_file_size such an add is refused.
    qint64 size_with_accounts(const QList<settings::account>& added) const;
    // Removes the first element of the account's login and server.
    bool remove_account(const settings::account& removed);
    // Gives the first element whose login matches (letter case aside, for the login
    // too) the account's password; its login and server stay as stored. When the
    // current account matches so, it takes the password in memory as well (no change
    // is announced), so that later writes of the user file keep it.
    bool modify_account(const settings::account& changed);
    // True when the file was written.
    bool edit_accounts(const accounts_edit& edit);

    // Steps of the loading that touch older configurations.
    bool needs_legacy_import() const;
    // False when loading must stop.
    bool init_v1_upgrade_step(const load_callbacks& callbacks);
    // True when the backup copy of the user file was made.
    bool backup_user_file();
    // When the account's settings just read had damaged parts that the next write
    // drops or repairs: copies the user file's bytes, as they are before that write,
    // to "<file>.damaged-<yyyyMMdd-HHmmss>", once per manager.
    void keep_damaged_original();
    // True when the user file is at version 3 afterwards. The file is written only
    // after every step succeeded.
    bool upgrade_user_config();
    // One step from the version to the next on the file's object; false (with a warning)
    // when the object cannot be upgraded.
    bool upgrade_user_config_data_from(unsigned version, QJsonObject& object);

signals:
    void changed(settings::notify kind);

private:
    bool init_loading_step(const load_callbacks& callbacks);
    void read_app_file();
    void read_debug_file();
    // The "version" of the user file's contents. Throws exceptions::missing_config or
    // exceptions::file_error for a file that holds no numeric "version".
    static int user_file_version(const settings_file_content& content);
    void read_user_top(const QJsonObject& object);
    // read_settings_file, with something else than a regular file reported as an
    // error and, when may_move, moved aside (the result is then that of a missing file).
    settings_file_content read_file(const QString& function, const QString& path, bool may_move = true);

    // Rewrites the user file around its accounts array: the edit changes the array
    // (false: nothing is written), then the top level is written from memory.
    bool rewrite_user_file(const QString& function, const std::function<bool(QJsonArray&)>& edit);
    // Replaces a settings file with object unless its present contents forbid it: a
    // newer format is never written; an unusable file is moved aside first. Failures
    // of the user file are kept for last_user_file_failure.
    bool replace_settings_file(const QString& function, const QString& path, const settings_file_content& present,
                               const QJsonObject& object, bool versioned);
    void note_failure(const QString& path, user_file_failure::kind what, const QString& detail = QString());
    QJsonObject user_top(const QJsonArray& accounts) const;
    // The user file as it stands: read again only when it changed (its stamp) since
    // this manager last read or wrote it.
    const settings_file_content& user_file_content() const;
    // The accounts of user_file_content (see stored_accounts), listed once per state
    // of the file.
    const QList<settings::account>& user_file_accounts() const;
    // The "accounts" array of user_file_content; empty when there is none.
    QJsonArray user_file_accounts_array() const;
    // The cells that the user file's views hold, or will hold at the next save, outside
    // the element of owner (the current account's counted as they are in memory).
    quint64 cells_besides(const QJsonArray& accounts, const settings::account& owner) const;
    // Whether views of that many cells fit in one record beside others cells of the
    // other records; an error record says why not.
    bool views_fit(const QString& function, quint64 cells, quint64 others);
    // The password key of the application settings takes effect.
    void apply_app_settings();

    QString app_dir;
    bool app_dir_writable;
    QString app_file;
    // Loading took the application file (or made it): only then is it written over.
    bool app_file_taken = false;
    bool damaged_original_kept = false;
    QString debug_file;
    QString user_file;
    settings::app_settings app;
    settings::account account;
    settings::debug_settings debug;
    QString identity;
    // Held apart, so that this header needs no user settings record.
    std::unique_ptr<settings::user_settings> user;
    settings::notifier notifier;
    user_file_failure user_failure;
    QString kept_user_file;
    // What user_file_content keeps between calls.
    struct user_file_cache;
    std::unique_ptr<user_file_cache> cache;
};

} // namespace settings
