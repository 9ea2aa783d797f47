#include "settings/manager.h"

#include "settings/user_settings.h"

#include "core/logs/journal.h"
#include "common/view.h"
#include "settings/exceptions.h"
#include "settings/password_key.h"
#include "settings/settings_file.h"
#include "settings/user_settings_file.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>

#include <stdexcept>
#include <utility>

namespace settings {

namespace {

const QString app_file_name = QStringLiteral("velunar.app.json");
const QString debug_file_name = QStringLiteral("velunar.debug.json");
const QString user_file_name = QStringLiteral("velunar.user.json");

const QString accounts_key = QStringLiteral("accounts");
const QString current_key = QStringLiteral("current");
const QString identity_key = QStringLiteral("identity");
const QString version_key = QStringLiteral("version");

// The "version" of a settings file's object as it stands there ("2.5", "1e+10").
QString version_text(const QJsonObject& object)
{
    return QString::number(object.value(version_key).toDouble(), 'g', 17);
}

// One debug record: the header, then each changed key indented; nothing without keys.
void log_changed_keys(const QString& header, const QStringList& entries)
{
    if (entries.isEmpty())
        return;
    QStringList lines{header};
    for (const QString& entry : entries)
        lines << QStringLiteral("  ") + entry;
    logs::journal::instance()->debug_lines_nofunc(logs::category::core, QString(), lines, logs::flag::merge);
}

} // namespace

struct manager::user_file_cache {
    bool valid = false;
    file_stamp stamp;
    settings_file_content content;
    bool accounts_valid = false;
    QList<settings::account> accounts;
};

// Construction

manager::locations manager::platform_locations()
{
    locations where;
    where.app_dir = QCoreApplication::applicationDirPath();
    where.app_dir_writable = QFileInfo(where.app_dir).isWritable();
    where.config_dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    where.config_dirs = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    return where;
}

manager* manager::instance()
{
    static manager* const the_manager = new manager(platform_locations());
    return the_manager;
}

manager::~manager() = default;

manager::manager(const locations& where)
    : mixins::logging::writer(logs::category::core, QStringLiteral("settings::manager"))
    , app_dir(where.app_dir)
    , app_dir_writable(where.app_dir_writable)
    , app_file(QDir(where.app_dir).filePath(app_file_name))
    , user_file(QDir(where.config_dir).filePath(user_file_name))
    , user(std::make_unique<settings::user_settings>())
    , cache(std::make_unique<user_file_cache>())
    , notifier([this](const QList<notify>& kinds) {
        for (notify kind : kinds)
            emit changed(kind);
    })
{
    register_notify_meta_type();
    if (!QDir().mkpath(where.config_dir))
        warning(QStringLiteral("manager"), QStringLiteral("Cannot create the configuration folder %1").arg(where.config_dir));

    QStringList places{QDir(where.app_dir).filePath(debug_file_name)};
    for (const QString& dir : where.config_dirs)
        places << QDir(dir).filePath(debug_file_name);
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            debug_file = place;
            break;
        }
    }
}

// Loading

bool manager::load(const load_callbacks& callbacks)
{
    if (needs_legacy_import() && !init_v1_upgrade_step(callbacks))
        return false;
    return init_loading_step(callbacks);
}

bool manager::init_loading_step(const load_callbacks& callbacks)
{
    const QString function = QStringLiteral("init_loading_step");
    read_app_file();
    read_debug_file();

    const settings_file_content stored = read_file(function, user_file);
    bool readable = true;
    int version = settings_file_version;
    try {
        version = user_file_version(stored);
    } catch (const exceptions::missing_config&) {
        readable = false;
    } catch (const exceptions::file_error&) {
        // An unusable file is moved aside by the write, its accounts kept when it has them.
        readable = false;
    }

    if (!readable) {
        write_user_file();
    } else if (version == 0) {
        warning(function, QStringLiteral("Version 0 found, defaulting settings"));
        write_user_file();
    } else if (version != settings_file_version) {
        const auto found = static_cast<unsigned>(version);
        if (!callbacks.confirm_upgrade || !std::get<0>(callbacks.confirm_upgrade(found, settings_file_version)))
            return false;
        // A newer file is neither copied nor upgraded: reading its top level below
        // reports it, and nothing writes it.
        if (found < static_cast<unsigned>(settings_file_version)) {
            if (!backup_user_file()) {
                if (callbacks.backup_failed)
                    callbacks.backup_failed(numbered_file_name(user_file, version));
                return false;
            }
            if (!upgrade_user_config() && (!callbacks.upgrade_failed || !callbacks.upgrade_failed(found)))
                return false;
        }
    }

    // The file as read above unless the steps above wrote it.
    const QJsonObject object
        = readable && version == settings_file_version ? stored.object : read_settings_file(user_file).object;
    if (!object.isEmpty())
        read_user_top(object);
    return true;
}

void manager::read_app_file()
{
    const QString function = QStringLiteral("read_app_file");
    if (!app_dir_writable) {
        info(function, QStringLiteral("The application folder is not writable: application settings are read from "
                                      "%1 when it exists and never written there")
                           .arg(app_file));
    }
    // Only a file taken here is ever written over: one that was not keeps its bytes.
    app_file_taken = false;
    const settings_file_content content = read_file(function, app_file, app_dir_writable);
    switch (content.status) {
    case settings_file_content::state::missing:
        app_file_taken = true;
        if (app_dir_writable)
            write_app_file();
        break;
    case settings_file_content::state::not_regular:
    case settings_file_content::state::unreadable:
    case settings_file_content::state::not_object:
        warning(function, QStringLiteral("Cannot read %1 (%2): default application settings are used and the file "
                                         "is not written")
                              .arg(app_file, content.error));
        break;
    case settings_file_content::state::object:
        switch (content.format().status) {
        case settings_file_format::state::none:
            warning(function, QStringLiteral("%1 has no numeric \"version\": default application settings are used "
                                             "and the file is not written")
                                  .arg(app_file));
            break;
        case settings_file_format::state::unknown:
            warning(function, QStringLiteral("%1 has format version %2, which this program does not know: default "
                                             "application settings are used and the file is not written")
                                  .arg(app_file, version_text(content.object)));
            break;
        case settings_file_format::state::newer:
            warning(function, QStringLiteral("%1 has format version %2, newer than this program knows: default "
                                             "application settings are used and the file is not written")
                                  .arg(app_file, version_text(content.object)));
            break;
        case settings_file_format::state::known:
            app.read(content.object);
            app_file_taken = true;
            break;
        }
        break;
    }
    apply_app_settings();
}

void manager::read_debug_file()
{
    if (debug_file.isEmpty())
        return;
    const settings_file_content content = read_file(QStringLiteral("read_debug_file"), debug_file);
    if (content.status == settings_file_content::state::missing)
        return;
    if (content.status == settings_file_content::state::object)
        debug.read(content.object);
    else
        warning(QStringLiteral("read_debug_file"),
                QStringLiteral("Cannot read %1 (%2): default debug settings are used").arg(debug_file, content.error));
}

int manager::user_file_version(const settings_file_content& content)
{
    switch (content.status) {
    case settings_file_content::state::missing:
        throw exceptions::missing_config(1);
    case settings_file_content::state::not_regular:
    case settings_file_content::state::unreadable:
        throw exceptions::file_error(1, false);
    case settings_file_content::state::not_object:
        throw exceptions::file_error(1, true);
    case settings_file_content::state::object:
        break;
    }
    const settings_file_format format = content.format();
    // A version that is no whole number and not a later one: the file is broken.
    if (format.status == settings_file_format::state::none || format.status == settings_file_format::state::unknown)
        throw exceptions::file_error(1, true);
    return format.number;
}

void manager::read_user_top(const QJsonObject& object)
{
    const settings_file_format format = settings_file_format::of(object);
    if (format.status == settings_file_format::state::newer)
        throw exceptions::future_version(1, format.number);
    if (format.status != settings_file_format::state::known)
        return;
    const QJsonValue current = object.value(current_key);
    if (current.isObject())
        account = settings::account(current.toObject());
    identity = object.value(identity_key).toString();
    for (const QJsonValue& element : object.value(accounts_key).toArray()) {
        if (element_of(element, account)) {
            const common::view_read_budget budget(common::view::max_record_cells);
            user->read(element.toObject());
            keep_damaged_original();
            break;
        }
    }
}

settings_file_content manager::read_file(const QString& function, const QString& path, bool may_move)
{
    settings_file_content content = read_settings_file(path);
    if (content.status != settings_file_content::state::not_regular)
        return content;
    // Something else than a regular file is never opened: a named pipe would block the
    // start-up. It is moved out of the way when that is possible.
    const QString aside = may_move ? move_settings_file_aside(path) : QString();
    if (aside.isEmpty()) {
        error(function, QStringLiteral("%1 is not a regular file: it is not read").arg(path));
        return content;
    }
    error(function, QStringLiteral("%1 is not a regular file: it is not read and is kept as %2").arg(path, aside));
    return settings_file_content();
}

void manager::apply_app_settings()
{
    set_account_password_key(app.settings.password_key.toLatin1());
}

// Writing

void manager::save_all()
{
    write_app_file();
    write_debug_file(false);
    write_user_file();
}

bool manager::write_app_file()
{
    const QString function = QStringLiteral("write_app_file");
    // An installed program's folder: said once while loading.
    if (!app_dir_writable)
        return false;
    // The file is written over only when loading took it (or made it) and it still
    // holds a version this program knows; any other file there keeps its bytes.
    const settings_file_content present = read_settings_file(app_file);
    const bool replaceable = present.status == settings_file_content::state::missing
                             || (app_file_taken && present.has_known_version());
    if (!replaceable) {
        warning(function,
                QStringLiteral("%1 is not the application settings file that loading took: it is left as it is")
                    .arg(app_file));
        return false;
    }
    return replace_settings_file(function, app_file, present, app.write(), true);
}

bool manager::write_debug_file(bool force)
{
    if (debug_file.isEmpty())
        return false;
    if (!force && debug.read_only(false))
        return false;
    return replace_settings_file(QStringLiteral("write_debug_file"), debug_file, read_settings_file(debug_file),
                                 debug.write(), false);
}

bool manager::write_user_file()
{
    return rewrite_user_file(QStringLiteral("write_user_file"), [this](QJsonArray& accounts) {
        for (int i = 0; i < accounts.size(); ++i) {
            if (element_of(accounts.at(i), account)) {
                accounts[i] = user->write();
                return true;
            }
        }
        if (!account.login.isEmpty()) {
            user->account = account;
            accounts.append(user->write());
        }
        return true;
    });
}

bool manager::rewrite_user_file(const QString& function, const std::function<bool(QJsonArray&)>& edit)
{
    user_failure = user_file_failure();
    const settings_file_content present = user_file_content();
    if (present.is_newer()) {
        note_failure(user_file, user_file_failure::kind::newer_format);
        warning(function, QStringLiteral("%1 has format version %2, newer than this program knows: it is not written")
                              .arg(user_file)
                              .arg(present.version()));
        return false;
    }
    const QJsonValue stored = present.object.value(accounts_key);
    QJsonArray accounts = stored.isArray() ? stored.toArray() : QJsonArray();
    if (edit && !edit(accounts))
        return false;
    const QJsonObject top = user_top(accounts);
    if (!replace_settings_file(function, user_file, present, top, true))
        return false;
    // What was written is what the next read would give.
    cache->stamp = stamp_of(user_file);
    cache->valid = cache->stamp.exists;
    cache->content = settings_file_content();
    cache->content.status = settings_file_content::state::object;
    cache->content.object = top;
    cache->accounts_valid = false;
    return true;
}

const settings_file_content& manager::user_file_content() const
{
    const file_stamp now = stamp_of(user_file);
    if (cache->valid && now == cache->stamp)
        return cache->content;
    cache->content = read_settings_file(user_file);
    cache->stamp = now;
    cache->valid = true;
    cache->accounts_valid = false;
    if (cache->content.status == settings_file_content::state::unreadable) {
        const_cast<manager*>(this)->warning(QStringLiteral("user_file_content"),
                                            QStringLiteral("Cannot read %1: %2").arg(user_file, cache->content.error));
    }
    return cache->content;
}

const QList<settings::account>& manager::user_file_accounts() const
{
    user_file_content();
    if (cache->accounts_valid)
        return cache->accounts;
    QList<settings::account> listed;
    QSet<QPair<QString, QString>> seen;
    for (const QJsonValue& element : user_file_accounts_array()) {
        const settings::account stored(element.toObject().value(QStringLiteral("account")).toObject());
        if (stored.login.isEmpty())
            continue;
        const QPair<QString, QString> identity(stored.login, stored.server);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        listed.append(stored);
    }
    cache->accounts = listed;
    cache->accounts_valid = true;
    return cache->accounts;
}

QJsonArray manager::user_file_accounts_array() const
{
    const QJsonValue accounts = user_file_content().object.value(accounts_key);
    return accounts.isArray() ? accounts.toArray() : QJsonArray();
}

bool manager::replace_settings_file(const QString& function, const QString& path, const settings_file_content& present,
                                    const QJsonObject& object, bool versioned)
{
    if (versioned && present.is_newer()) {
        note_failure(path, user_file_failure::kind::newer_format);
        warning(function, QStringLiteral("%1 has format version %2, newer than this program knows: it is not written")
                              .arg(path)
                              .arg(present.version()));
        return false;
    }
    const QByteArray text = settings_file_text(object);
    if (text.size() > max_settings_file_size) {
        // It could not be read back: the file that is there stays.
        note_failure(path, user_file_failure::kind::too_large);
        error(function, QStringLiteral("Cannot write %1: %2 bytes are more than a settings file may hold (%3 bytes); "
                                       "the file is left as it is")
                            .arg(path)
                            .arg(text.size())
                            .arg(max_settings_file_size));
        return false;
    }
    const bool usable = present.status == settings_file_content::state::missing
                        || (versioned ? present.has_known_version()
                                      : present.status == settings_file_content::state::object);
    if (!usable) {
        const QString aside = move_settings_file_aside(path);
        if (aside.isEmpty()) {
            note_failure(path, user_file_failure::kind::not_moved_aside);
            error(function, QStringLiteral("Cannot move the unusable settings file %1 aside: it is not overwritten").arg(path));
            return false;
        }
        const QString reason = !present.error.isEmpty() ? present.error
                               : present.has_version() ? QStringLiteral("version %1").arg(version_text(present.object))
                                                       : QStringLiteral("no \"version\"");
        const QString said = QStringLiteral("Unusable settings file %1 (%2) kept as %3").arg(path, reason, aside);
        if (path == user_file)
            kept_user_file = aside;
        // Something else than a file stands where a settings file belongs.
        if (present.status == settings_file_content::state::not_regular)
            error(function, said);
        else
            warning(function, said);
    }
    QString failure;
    if (!write_settings_file(path, text, failure)) {
        note_failure(path, user_file_failure::kind::not_written, failure);
        error(function, QStringLiteral("Cannot write %1: %2").arg(path, failure));
        return false;
    }
    return true;
}

void manager::note_failure(const QString& path, user_file_failure::kind what, const QString& detail)
{
    if (path != user_file)
        return;
    user_failure.what = what;
    user_failure.detail = detail;
}

QJsonObject manager::user_top(const QJsonArray& accounts) const
{
    return {{accounts_key, accounts},
            {current_key, account.write()},
            {identity_key, identity},
            {version_key, settings_file_version}};
}

QString manager::take_kept_user_file()
{
    QString kept;
    std::swap(kept, kept_user_file);
    return kept;
}

QString manager::debug_file_path() const
{
    return debug_file;
}

QString manager::user_file_path() const
{
    return user_file;
}

// Reading

const settings::user_settings& manager::user_settings() const
{
    return *user;
}

settings::app_settings manager::app_settings() const
{
    return app;
}

settings::account manager::current_account() const
{
    return account;
}

settings::debug_settings manager::debug_settings() const
{
    return debug;
}

bool manager::extended_debug() const
{
    return debug.extended_debug;
}

bool manager::videowall_enabled() const
{
    return app.features.videowall;
}

sidenav_tags::tag_compound manager::selected_view() const
{
    return user->views.selected;
}

QString manager::instance_id() const
{
    return identity;
}

// Changing

bool manager::set_user_settings(const settings::account& owner, const settings::user_settings& next)
{
    const QString function = QStringLiteral("set_user_settings");
    user_failure = user_file_failure();
    if (!settings::account::same_login(owner, account)) {
        // Another account's settings go into its own element; nothing in memory changes.
        QStringList entries;
        bool found = false;
        const bool stored = rewrite_user_file(function, [&](QJsonArray& accounts) {
            for (int i = 0; i < accounts.size(); ++i) {
                if (!element_of(accounts.at(i), owner))
                    continue;
                found = true;
                settings::user_settings present;
                {
                    const common::view_read_budget budget(common::view::max_record_cells);
                    present.read(accounts.at(i).toObject());
                }
                const quint64 cells = next.view_cells();
                if (cells > present.view_cells() && !views_fit(function, cells, cells_besides(accounts, owner)))
                    return false;
                settings::user_settings replacement = next;
                if (!settings::account::same_login(replacement.account, owner))
                    replacement.account = present.account;
                entries = replacement.diff(present, QString());
                accounts[i] = replacement.write();
                return true;
            }
            return false;
        });
        if (!stored) {
            if (!found && user_failure.what == user_file_failure::kind::none)
                user_failure.what = user_file_failure::kind::not_stored;
            if (!found)
                warning(function, QStringLiteral("Settings of %1 are not stored: that account has no stored settings")
                                      .arg(owner.to_string()));
            return false;
        }
        log_changed_keys(QStringLiteral("Changed settings of %1").arg(owner.to_string()), entries);
        return true;
    }

    // Views that grow must leave the file one that is read back; a change that would
    // not is refused as a whole, so that the saves after it still go through.
    const quint64 cells = next.view_cells();
    if (cells > user->view_cells() && !views_fit(function, cells, cells_besides(user_file_accounts_array(), account)))
        return false;
    // The settings in memory are those of the file: a change that is not written is
    // neither kept nor announced.
    settings::user_settings previous = next;
    std::swap(previous, *user);
    if (!write_user_file()) {
        std::swap(previous, *user);
        return false;
    }
    log_changed_keys(QStringLiteral("Changed settings"), user->diff(previous, QString()));
    notifier.diff_user(*user, previous);
    notifier.fire();
    return true;
}

void manager::set_debug_settings(const settings::debug_settings& next)
{
    notifier.diff_debug(next, debug);
    debug = next;
    write_debug_file(false);
    notifier.fire();
}

void manager::set_extended_debug(bool value)
{
    if (debug.read_only(true))
        return;
    debug.extended_debug = value;
    write_debug_file(false);
    notifier.add(notify::extended_debug);
    notifier.fire();
}

void manager::set_current_account(const settings::account& next)
{
    if (!next.login.isEmpty()) {
        try {
            *user = read_account_settings(user_file, next);
        } catch (const std::invalid_argument&) {
            *user = settings::user_settings();
        }
        keep_damaged_original();
        user->account = next;
    }
    account = next;
    write_user_file();
}

void manager::set_selected_view(const sidenav_tags::tag_compound& tag)
{
    user->views.selected = tag;
    write_user_file();
}

bool manager::set_instance_id(const QString& id)
{
    // The user file keeps the identity: the others are written only once it took it.
    const QString previous = identity;
    identity = id;
    if (!write_user_file()) {
        identity = previous;
        return false;
    }
    write_app_file();
    write_debug_file(false);
    return true;
}

// Engineering menu

void manager::enable_debug_write()
{
    debug.clear_read_only();
    write_debug_file(false);
}

void manager::create_debug_configuration(bool writable)
{
    if (!app_dir_writable)
        return;
    debug_file = QDir(app_dir).filePath(debug_file_name);
    debug = settings::debug_settings();
    if (writable)
        debug.clear_read_only();
    write_debug_file(true);
}

void manager::update_debug_configuration()
{
    write_debug_file(true);
}

void manager::subscribe(QObject* receiver)
{
    connect(this, SIGNAL(changed(settings::notify)), receiver, SLOT(settings_updated(settings::notify)),
            Qt::QueuedConnection);
}

} // namespace settings
