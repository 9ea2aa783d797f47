#include "downloads/manager.h"
#include "downloads/manager_entry.h"

#include "api/client.h"
#include "core/utils/network.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/download.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <limits>

namespace downloads {

namespace {

const QString session_cookie = QStringLiteral("PHPSESSIDVLNR=%1");

// The stored names of the end states and of the failure kinds.
const QString finished_name = QStringLiteral("finished");
const QString error_name = QStringLiteral("error");
const QString cancelled_name = QStringLiteral("cancelled");

const QMap<manager::failure, QString>& failure_names()
{
    static const QMap<manager::failure, QString> names{
        {manager::failure::disk_full, QStringLiteral("disk_full")},
        {manager::failure::read_only, QStringLiteral("read_only")},
        {manager::failure::file, QStringLiteral("file")},
        {manager::failure::server, QStringLiteral("server")},
        {manager::failure::network, QStringLiteral("network")},
        {manager::failure::too_large, QStringLiteral("too_large")},
        {manager::failure::restart, QStringLiteral("restart")},
        {manager::failure::removed, QStringLiteral("removed")},
        {manager::failure::folder_removed, QStringLiteral("folder_removed")},
        {manager::failure::incomplete, QStringLiteral("incomplete")},
        {manager::failure::move, QStringLiteral("move")},
        {manager::failure::move_kept, QStringLiteral("move_kept")},
        {manager::failure::not_video, QStringLiteral("not_video")},
    };
    return names;
}

// scheme://host:port of an address, the port filled in from the scheme.
QString origin_of(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(port);
}

// A cookie jar that hands cookies back only to the scheme, host and port they came
// from: a session cookie never reaches another port of the same host, neither
// through a redirect nor through a later download.
class origin_jar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override
    {
        return by_origin.value(origin_of(url));
    }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override
    {
        if (url.host().isEmpty())
            return false;
        QList<QNetworkCookie>& kept = by_origin[origin_of(url)];
        for (const QNetworkCookie& cookie : cookies) {
            for (int i = kept.size() - 1; i >= 0; --i) {
                if (kept.at(i).name() == cookie.name())
                    kept.removeAt(i);
            }
            kept.append(cookie);
        }
        return true;
    }

private:
    QMap<QString, QList<QNetworkCookie>> by_origin;
};

} // namespace

// --- Creation ---

manager* manager::instance()
{
    static manager* const the_manager = new manager();
    return the_manager;
}

manager::manager(quint64 limit, utils::clock* clock, int restart_delay)
    : mixins::logging::writer(logs::category::downloads, QString())
    , size_limit(limit)
    , clock(utils::clock::or_system(clock))
    , restart_delay_ms(restart_delay)
{
    qRegisterMetaType<downloads::manager::metainfo>();
    qRegisterMetaType<downloads::manager::record_status>();
    // Redirects are followed here, not by Qt: Qt would carry the session cookie
    // along to whatever host the redirect names.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network.setCookieJar(new origin_jar(&network));
    connect(&writer, &file_writer::room, this, &manager::s_room);
    connect(&writer, &file_writer::ended, this, &manager::s_written);
    connect(&writer, &file_writer::failed, this, &manager::s_write_failed);
    connect(&writer, &file_writer::moved, this, &manager::s_moved);
    connect(&writer, &file_writer::move_failed, this, &manager::s_move_failed);
    load();
}

manager::~manager()
{
    for (entry* e : qAsConst(entries))
        e->abort(clock);
    qDeleteAll(entries);
}

void manager::load()
{
    const settings::user_settings::download_& stored = settings::manager::instance()->user_settings().download;
    for (const settings::download& item : stored.list) {
        if (item.target.isEmpty())
            continue;
        auto* loaded = new entry(QUuid::createUuid());
        meta_record& r = loaded->record;
        r.source = item.source;
        r.target = item.target;
        r.bytes_downloaded = item.bytes_downloaded;
        r.bytes_total = item.bytes_total;
        r.added_ts = item.added_ts;
        r.start_ts = item.start_ts;
        r.finish_ts = item.finish_ts;
        r.metainfo.archive_date = item.metainfo.archive_date;
        r.metainfo.archive_duration = item.metainfo.archive_duration;
        r.metainfo.camera = item.metainfo.camera_id;
        r.metainfo.camera_name = item.metainfo.camera_name;
        r.hide_source = item.source.isEmpty();
        // Loaded downloads never run again. They come back as they ended; a list of
        // an older version, which kept no end, has whole ones finished and the rest
        // cancelled.
        const QString& state = item.outcome.state;
        if (state == finished_name) {
            r.status = record_status::finished;
        } else if (state == error_name) {
            r.status = record_status::error;
            r.failure = failure_names().key(item.outcome.failure, failure::file);
            r.failure_detail = item.outcome.detail;
            r.message = failure_text(r.failure, r.failure_detail);
        } else if (state == cancelled_name) {
            r.status = record_status::cancelled;
        } else {
            const bool whole = r.finish_ts.isValid() && r.bytes_downloaded != 0 && r.bytes_downloaded == r.bytes_total;
            r.status = whole ? record_status::finished : record_status::cancelled;
        }
        entries.insert(r.id, loaded);
        emit added(r.id);
    }
}

// --- Adding and starting ---

QUuid manager::start_download(const QUrl& url, const QString& server, bool with_session, bool cancellable,
                              bool hide_source)
{
    auto* created = new entry(QUuid::createUuid());
    created->with_session = with_session;
    created->record.hide_source = hide_source;
    created->record.source = url;
    created->record.server = server;
    created->record.cancellable = cancellable;
    return add(created, QStringLiteral("start_download"), QStringLiteral("Added download %1 for \"%2\""));
}

QUuid manager::start_download_installer(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        warning(QStringLiteral("start_download_installer"),
                QStringLiteral("Refused download of \"%1\": not an HTTP or HTTPS address").arg(address_text(url)));
        return QUuid();
    }
    auto* created = new entry(QUuid::createUuid());
    created->record.kind = 0;
    created->record.source = url;
    return add(created, QStringLiteral("start_download_installer"),
               QStringLiteral("Added application update download %1 for \"%2\""));
}

QUuid manager::add(entry* created, const QString& function, const QString& text)
{
    const settings::user_settings::download_& options = settings::manager::instance()->user_settings().download;
    created->use_tmp = options.use_tmp;
    if (!start(*created)) {
        last_start_failure = failure_text(created->record.failure, created->record.failure_detail);
        delete created;
        return QUuid();
    }
    last_start_failure.clear();
    const QUuid id = created->record.id;
    replies.insert(created->reply, created);
    entries.insert(id, created);
    info(function, text.arg(id_text(id), address_text(created->record.source)));
    save();
    emit added(id);
    return id;
}

bool manager::start(entry& e)
{
    const QString function = QStringLiteral("start");
    QMutexLocker guard(&e.mutex);
    if (e.reply) {
        QObject::disconnect(e.reply, nullptr, nullptr, nullptr);
        e.reply->deleteLater();
        e.reply = nullptr;
    }
    if (!e.file && !e.tmp) {
        if (e.use_tmp) {
            e.tmp = new QTemporaryFile(QDir(QDir::tempPath()).filePath(QStringLiteral("vlnr.dl.XXXXXX")), this);
            e.tmp->setAutoRemove(false);
            if (!e.tmp->open()) {
                e.error(function, QStringLiteral("Failed to open temporary file for download: %1").arg(e.tmp->errorString()));
                e.record.failure = file_failure(*e.tmp);
                e.record.failure_detail = e.tmp->errorString();
                delete e.tmp;
                e.tmp = nullptr;
                return false;
            }
            e.record.target = e.tmp->fileName();
        } else {
            const QString name =
                QStringLiteral("download_%1").arg(QString::fromLatin1(e.record.id.toByteArray(QUuid::Id128)));
            const QString path = e.working_path(e.move_path.isEmpty() ? QDir(download_folder()).filePath(name) : e.move_path);
            QDir().mkpath(QFileInfo(path).absolutePath());
            e.file = new QFile(path, this);
            if (!e.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                e.error(function, QStringLiteral("Failed to open file for download: %1").arg(e.file->errorString()));
                e.record.failure = file_failure(*e.file);
                e.record.failure_detail = e.file->errorString();
                delete e.file;
                e.file = nullptr;
                return false;
            }
            e.record.target = path;
        }
    }
    if (e.record.added_ts.isNull())
        e.record.added_ts = clock->now();

    QNetworkRequest request(e.record.source);
    // The file as it is on the server: the network layer would unpack a packed one
    // ahead of the size bound, and the file written is the bytes that come.
    utils::ask_unpacked(request);
    if (e.with_session)
        set_cookie(e);
    e.reply = network.get(request);
    connect(e.reply, &QNetworkReply::downloadProgress, this, &manager::s_progress);
    connect(e.reply, &QNetworkReply::finished, this, &manager::s_reply_finished);
    connect(e.reply, &QNetworkReply::metaDataChanged, this, &manager::s_metadata);
    connect(e.reply, &QNetworkReply::readyRead, this, &manager::s_ready_read);
    connect(e.reply, &QNetworkReply::redirected, this, &manager::s_redirected);
    // Qt holds at most this much for the reply; while the writer is behind, the rest
    // waits in the network.
    e.reply->setReadBufferSize(file_writer::read_piece);
    return true;
}

void manager::set_cookie(entry& e)
{
    const QString function = QStringLiteral("start");
    db::server* server = db::servers::instance()->find(e.record.server);
    if (!server) {
        e.warning(function, QStringLiteral("No server \"%1\" for the session of %2, sent without it")
                                .arg(e.record.server, id_text(e.record.id)));
        return;
    }
    // The session goes only to the server's own address.
    const QUrl own(server->api()->getServerAddress(true));
    if (origin_of(own) != origin_of(e.record.source)) {
        e.info(function, QStringLiteral("%1 is not on the server's own address, sent without the session")
                             .arg(id_text(e.record.id)));
        return;
    }
    const QList<QNetworkCookie> cookies =
        QNetworkCookie::parseCookies(session_cookie.arg(server->api()->getSessionID()).toUtf8());
    if (!network.cookieJar()->setCookiesFromUrl(cookies, e.record.source))
        e.warning(function, QStringLiteral("Failed to set Cookies for %1").arg(id_text(e.record.id)));
}

QString manager::download_folder() const
{
    const QString path = settings::manager::instance()->user_settings().download.path;
    return path.isEmpty() ? settings::user_settings::download_::standard_folder() : path;
}

// --- Queries ---

manager::meta_record manager::get_record(const QUuid& id) const
{
    const entry* found = entries.value(id, nullptr);
    return found ? found->record : meta_record();
}

QList<QUuid> manager::records() const
{
    return entries.keys();
}

QString manager::status_text(record_status status, bool long_form)
{
    switch (status) {
    case record_status::added:
        return long_form ? QStringLiteral("Загрузка добавлена") : QStringLiteral("Добавлено");
    case record_status::cancelled:
        return long_form ? QStringLiteral("Загрузка отменена") : QStringLiteral("Отменено");
    case record_status::finished:
        return long_form ? QStringLiteral("Загрузка завершена") : QStringLiteral("Завершено");
    case record_status::error:
        return long_form ? QStringLiteral("Ошибка загрузки") : QStringLiteral("Ошибка");
    case record_status::restarting:
        return long_form ? QStringLiteral("Перезапуск загрузки") : QStringLiteral("Перезапуск");
    case record_status::downloading:
        return long_form ? QStringLiteral("Идёт загрузка") : QStringLiteral("Загрузка");
    }
    return QString();
}

QString manager::failure_text(failure kind, const QString& detail)
{
    switch (kind) {
    case failure::disk_full:
        return QStringLiteral("Недостаточно места на диске");
    case failure::read_only:
        return QStringLiteral("Папка недоступна для записи");
    case failure::server:
        return QStringLiteral("Сервер ответил: %1").arg(detail);
    case failure::network:
        return detail.isEmpty() ? QStringLiteral("Ошибка сети") : QStringLiteral("Ошибка сети: %1").arg(detail);
    case failure::too_large:
        return QStringLiteral("Файл больше допустимого размера");
    case failure::restart:
        return QStringLiteral("Не удалось перезапустить загрузку");
    case failure::removed:
        return QStringLiteral("Файл удалён во время загрузки");
    case failure::folder_removed:
        return QStringLiteral("Папка загрузки удалена во время загрузки");
    case failure::incomplete:
        return detail.isEmpty() ? QStringLiteral("Файл получен не полностью")
                                : QStringLiteral("Файл получен не полностью: %1").arg(detail);
    case failure::move:
        return detail.isEmpty() ? QStringLiteral("Не удалось переместить файл")
                                : QStringLiteral("Не удалось переместить файл: %1").arg(detail);
    case failure::move_kept:
        return QStringLiteral("%1. Загруженный файл сохранён, его можно переместить снова")
            .arg(failure_text(failure::move, detail));
    case failure::not_video:
        return detail.isEmpty() ? QStringLiteral("Сервер прислал не видео")
                                : QStringLiteral("Сервер прислал не видео: %1").arg(detail);
    case failure::none:
    case failure::file:
        break;
    }
    return detail.isEmpty() && kind == failure::file ? QStringLiteral("Ошибка записи файла") : detail;
}

// --- Changes from callers ---

bool manager::move_after(const QUuid& id, const QString& path, bool rename_by_meta)
{
    entry* found = entries.value(id, nullptr);
    if (!found) {
        warning(QStringLiteral("move_after"), QStringLiteral("Target %1 record not found").arg(id_text(id)));
        return false;
    }
    found->move_path = path;
    found->rename_by_meta = rename_by_meta;
    if (rename_by_meta && !found->record.name.isEmpty())
        follow_name(*found);
    if (found->record.status == record_status::finished || !found->use_tmp)
        move(*found, found->move_path);
    emit updated(id);
    return true;
}

bool manager::set_metainfo(const QUuid& id, const metainfo& info)
{
    entry* found = entries.value(id, nullptr);
    if (!found)
        return false;
    found->record.metainfo = info;
    emit meta(id);
    emit updated(id);
    save();
    return true;
}

bool manager::cancel(const QUuid& id, bool remove)
{
    const QString function = QStringLiteral("cancel");
    entry* found = entries.value(id, nullptr);
    if (!found) {
        warning(function, QStringLiteral("Attempted to cancel a non-existent download with ID: %1").arg(id_text(id)));
        return false;
    }
    if (!found->record.cancellable) {
        warning(function, QStringLiteral("Attempted to cancel a non-cancellable download with ID: %1").arg(id_text(id)));
        return false;
    }
    if (found->running()) {
        // A pending restart has no reply: abort() leaves it alone, so end it here.
        if (found->record.status == record_status::restarting) {
            QMutexLocker guard(&found->mutex);
            found->close_files();
        }
        found->abort(clock);
        found->record.status = record_status::cancelled;
        found->record.bytes_downloaded = 0;
        found->record.bytes_total = 0;
        if (!remove) {
            compute_global_status();
            save();
            return true;
        }
    } else {
        if (!remove)
            return true;
        QMutexLocker guard(&found->mutex);
        found->close_files();
    }

    found->removing = true;
    if (found->reply)
        replies.remove(found->reply);
    entries.remove(id);
    clock->single_shot(0, this, [found] { delete found; });
    info(function, QStringLiteral("Download %1 removed").arg(id_text(id)));
    emit removed(id);
    compute_global_status();
    save();
    return true;
}

bool manager::clear()
{
    const QList<entry*> all = entries.values();
    entries.clear();
    replies.clear();
    for (entry* e : all) {
        e->removing = true;
        e->abort(clock);
    }
    clock->single_shot(0, this, [all] { qDeleteAll(all); });
    emit cleared();
    compute_global_status();
    save();
    return true;
}

bool manager::can_retry_move(const QUuid& id) const
{
    const entry* found = entries.value(id, nullptr);
    return found && found->record.status == record_status::error && found->record.failure == failure::move_kept
           && !found->moving_to.isEmpty() && QFileInfo::exists(found->record.target);
}

bool manager::retry_move(const QUuid& id)
{
    entry* found = entries.value(id, nullptr);
    if (!can_retry_move(id))
        return false;
    info(QStringLiteral("retry_move"), QStringLiteral("Moving download %1 again").arg(id_text(id)));
    found->record.status = record_status::downloading;
    found->record.failure = failure::none;
    found->record.failure_detail.clear();
    found->record.message.clear();
    start_final_move(*found, found->moving_to);
    emit updated(id);
    compute_global_status();
    return true;
}

// --- Restarts ---

void manager::restart_later(entry& e)
{
    replies.remove(e.reply);
    e.reply->deleteLater();
    QObject::disconnect(e.reply, nullptr, this, nullptr);
    e.reply = nullptr;
    e.attempts += 1;
    e.record.status = record_status::restarting;
    e.reset_files();
    const qint64 limit = 5 * e.record.metainfo.archive_duration;
    info(QStringLiteral("s_reply_finished"), QStringLiteral("Restarting download %1 for \"%2\" (attempt %3/%4)")
                                                 .arg(id_text(e.record.id), address_text(e.record.source))
                                                 .arg(e.attempts)
                                                 .arg(limit));
    emit waiting(e.record.id, QStringLiteral("Подготовка видео"));
    const QUuid id = e.record.id;
    clock->single_shot(restart_delay_ms, this, [this, id] {
        const entry* still = entries.value(id, nullptr);
        // A download cancelled meanwhile stays cancelled.
        if (still && still->record.status == record_status::restarting)
            restart_entry(id);
    });
}

void manager::restart_entry(const QUuid& id)
{
    entry* e = entries.value(id, nullptr);
    if (!e)
        return;
    const settings::user_settings::download_& options = settings::manager::instance()->user_settings().download;
    e->use_tmp = options.use_tmp;
    if (start(*e)) {
        e->record.status = record_status::added;
        replies.insert(e->reply, e);
        info(QStringLiteral("restart_entry"),
             QStringLiteral("Restarted download %1 for \"%2\"").arg(id_text(id), address_text(e->record.source)));
        save();
        return;
    }
    e->record.status = record_status::error;
    // A file that could not be opened again names its own reason.
    if (e->record.failure == failure::none)
        e->record.failure = failure::restart;
    e->record.message = failure_text(e->record.failure, e->record.failure_detail);
    const QString message = tr("Failed to restart download");
    warning(QStringLiteral("restart_entry"), message);
    emit error(id, message);
    emit finished(id, QString());
    save();
    compute_global_status();
}

// --- The stored list and the overall state ---

void manager::save()
{
    settings::manager* store = settings::manager::instance();
    settings::user_settings user = store->user_settings();
    user.download.list.clear();
    for (const entry* e : qAsConst(entries)) {
        const meta_record& r = e->record;
        settings::download item;
        item.bytes_downloaded = r.bytes_downloaded;
        item.bytes_total = r.bytes_total;
        item.added_ts = r.added_ts;
        item.start_ts = r.start_ts;
        item.finish_ts = r.finish_ts;
        item.source = r.is_clip() || r.hide_source ? QUrl() : r.source;
        item.target = r.target;
        item.metainfo.archive_duration = int(qBound<qint64>(0, r.metainfo.archive_duration, std::numeric_limits<int>::max()));
        item.metainfo.archive_date = r.metainfo.archive_date;
        item.metainfo.camera_id = r.metainfo.camera;
        item.metainfo.camera_name = r.metainfo.camera_name;
        // A running download is stored without an end: were the program to stop it,
        // it comes back as cut off.
        if (r.status == record_status::finished) {
            item.outcome.state = finished_name;
        } else if (r.status == record_status::error) {
            item.outcome.state = error_name;
            item.outcome.failure = failure_names().value(r.failure);
            item.outcome.detail = r.failure_detail;
        } else if (r.status == record_status::cancelled) {
            item.outcome.state = cancelled_name;
        }
        user.download.list.append(item);
    }
    store->set_user_settings(store->current_account(), user);
}

void manager::compute_global_status()
{
    record_status result = record_status::added;
    bool busy = false;
    bool done = false;
    for (const entry* e : qAsConst(entries)) {
        const record_status s = e->record.status;
        if (s == record_status::error) {
            emit global_status(record_status::error);
            return;
        }
        busy = busy || s == record_status::restarting || s == record_status::downloading;
        done = done || s == record_status::finished;
    }
    if (busy)
        result = record_status::downloading;
    else if (done)
        result = record_status::finished;
    emit global_status(result);
}

} // namespace downloads
