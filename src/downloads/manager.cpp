#include "downloads/manager.h"

#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace downloads {

namespace {

// File names longer than this are cut (keeping their suffix where it is short).
constexpr int max_name_length = 200;

// The file name a download takes from its address: the last path segment, with
// separators, control characters and leading dots removed, so that it always names a
// file inside the download folder. Empty when nothing usable is left.
QString file_name_of(const QUrl& url)
{
    QString name = url.fileName(QUrl::FullyDecoded);
    QString safe;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            safe += QLatin1Char('_');
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            safe += c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    if (safe.size() > max_name_length) {
        const QString suffix = QFileInfo(safe).suffix();
        safe = suffix.size() < 16 ? safe.left(max_name_length - suffix.size() - 1) + QLatin1Char('.') + suffix
                                  : safe.left(max_name_length);
    }
    return safe;
}

QString id_text(const QUuid& id)
{
    return id.toString();
}

} // namespace

struct manager::entry {
    meta_record record;
    QFile* file = nullptr;
    QNetworkReply* reply = nullptr;
    QString move_path;
    bool rename_by_meta = false;
    // The reply's HTTP status was 2xx: its data is taken.
    bool accepting = false;

    ~entry()
    {
        if (reply) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        delete file;
    }
};

manager* manager::instance()
{
    static manager* const the_manager = new manager();
    return the_manager;
}

manager::manager(quint64 limit, utils::clock* clock)
    : mixins::logging::writer(logs::category::downloads, QString())
    , size_limit(limit)
    , clock(utils::clock::or_system(clock))
{
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

manager::~manager()
{
    qDeleteAll(entries);
}

QString manager::download_folder() const
{
    const QString path = settings::manager::instance()->user_settings().download.path;
    return path.isEmpty() ? settings::user_settings::download_::standard_folder() : path;
}

QUuid manager::start_download_installer(const QUrl& url)
{
    const QString function = QStringLiteral("start_download_installer");
    const QString address = url.toString(QUrl::RemovePassword);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        warning(function, QStringLiteral("Refused download of \"%1\": not an HTTP or HTTPS address").arg(address));
        return QUuid();
    }

    const QUuid id = QUuid::createUuid();
    QString name = file_name_of(url);
    if (name.isEmpty())
        name = QStringLiteral("download_%1").arg(QString::fromLatin1(id.toByteArray(QUuid::Id128)));
    const QString folder = download_folder();
    if (!QDir().mkpath(folder)) {
        error(function, QStringLiteral("Failed to create the download folder \"%1\"").arg(folder));
        return QUuid();
    }

    auto* created = new entry;
    created->record.id = id;
    created->record.kind = 0;
    created->record.source = url;
    created->record.added_ts = clock->now();
    created->record.target = unique_path(QDir(folder).filePath(name));
    created->file = new QFile(created->record.target);
    // NewOnly: never writes through a file (or link) that appeared meanwhile.
    if (!created->file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error(function, QStringLiteral("Failed to open file for download: %1").arg(created->file->errorString()));
        delete created;
        return QUuid();
    }

    QNetworkRequest request(url);
    created->reply = network.get(request);
    connect(created->reply, &QNetworkReply::metaDataChanged, this, &manager::s_metadata);
    connect(created->reply, &QNetworkReply::readyRead, this, &manager::s_ready_read);
    connect(created->reply, &QNetworkReply::finished, this, &manager::s_reply_finished);
    entries.insert(id, created);
    replies.insert(created->reply, created);

    info(function, QStringLiteral("Added application update download %1 for \"%2\"").arg(id_text(id), address));
    emit added(id);
    return id;
}

manager::meta_record manager::get_record(const QUuid& id) const
{
    const entry* found = entries.value(id, nullptr);
    return found ? found->record : meta_record();
}

bool manager::move_after(const QUuid& id, const QString& path, bool rename_by_meta)
{
    entry* found = entries.value(id, nullptr);
    if (!found) {
        warning(QStringLiteral("move_after"), QStringLiteral("Target %1 record not found").arg(id_text(id)));
        return false;
    }
    found->move_path = path;
    found->rename_by_meta = rename_by_meta;
    if (found->record.status == record_status::finished)
        move(*found, path);
    emit updated(id);
    return true;
}

QString manager::unique_path(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo file(path);
    const QString base = file.completeBaseName();
    const QString suffix = file.suffix();
    const QDir folder = file.absoluteDir();
    for (int n = 1;; ++n) {
        const QString candidate = suffix.isEmpty()
                                      ? folder.filePath(QStringLiteral("%1-копия-%2").arg(base).arg(n))
                                      : folder.filePath(QStringLiteral("%1-копия-%2.%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

manager::entry* manager::entry_of(QObject* sender, const QString& function) const
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply) {
        warning(function, QStringLiteral("Invalid reply pointer"));
        return nullptr;
    }
    entry* found = replies.value(reply, nullptr);
    if (!found)
        warning(function, QStringLiteral("Target record not found for the reply instance"));
    return found;
}

void manager::s_metadata()
{
    const QString function = QStringLiteral("s_metadata");
    entry* e = entry_of(sender(), function);
    if (!e)
        return;
    const QVariant status = e->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        e->accepting = code >= 200 && code <= 299;
        if (!e->accepting)
            warning(function, QStringLiteral("Non-success status code for %1: %2").arg(id_text(e->record.id)).arg(code));
    }
    const QVariant length = e->reply->header(QNetworkRequest::ContentLengthHeader);
    if (e->accepting && length.isValid()) {
        e->record.bytes_total = length.toULongLong();
        if (e->record.bytes_total > size_limit) {
            fail(*e, QStringLiteral("Download failed for %1: the file of %2 bytes is larger than %3 bytes")
                         .arg(id_text(e->record.id))
                         .arg(e->record.bytes_total)
                         .arg(size_limit));
        }
    }
}

void manager::s_ready_read()
{
    entry* e = entry_of(sender(), QStringLiteral("s_ready_read"));
    if (e)
        take_data(*e);
}

bool manager::take_data(entry& e)
{
    if (!e.accepting)
        return true;
    const QByteArray data = e.reply->readAll();
    if (data.isEmpty())
        return true;
    const QString id = id_text(e.record.id);
    if (e.record.bytes_downloaded + quint64(data.size()) > size_limit) {
        fail(e, QStringLiteral("Download failed for %1: more than %2 bytes").arg(id).arg(size_limit));
        return false;
    }
    if (e.file->write(data) != data.size()) {
        fail(e, QStringLiteral("Download failed for %1: cannot write \"%2\": %3").arg(id, e.record.target, e.file->errorString()));
        return false;
    }
    e.record.bytes_downloaded += quint64(data.size());
    if (e.record.status != record_status::downloading) {
        e.record.status = record_status::downloading;
        e.record.start_ts = clock->now();
        info(QStringLiteral("write"),
             QStringLiteral("Download %1 for \"%2\" started").arg(id, e.record.source.toString(QUrl::RemovePassword)));
    }
    return true;
}

void manager::s_reply_finished()
{
    const QString function = QStringLiteral("s_reply_finished");
    entry* e = entry_of(sender(), function);
    if (!e)
        return;
    QNetworkReply* reply = e->reply;
    if (reply->error() != QNetworkReply::NoError) {
        fail(*e, QStringLiteral("Download failed for %1: %2").arg(id_text(e->record.id), reply->errorString()));
        return;
    }
    // What arrived with the end of the reply.
    if (!take_data(*e))
        return;

    replies.remove(reply);
    e->reply = nullptr;
    reply->deleteLater();
    e->record.finish_ts = clock->now();
    const bool flushed = e->file->flush();
    e->file->close();
    delete e->file;
    e->file = nullptr;
    if (!flushed) {
        fail(*e, QStringLiteral("Download failed for %1: cannot write \"%2\"").arg(id_text(e->record.id), e->record.target));
        return;
    }
    e->record.status = record_status::finished;
    info(function, QStringLiteral("Download %1 completed").arg(id_text(e->record.id)));
    if (!e->move_path.isEmpty() && !move(*e, e->move_path)) {
        warning(function, QStringLiteral("Failed to move completed download %1 to wanted path: \"%2\"")
                              .arg(id_text(e->record.id), e->move_path));
    }
    emit finished(e->record.id, e->move_path.isEmpty() ? e->record.target : e->move_path);
}

void manager::fail(entry& e, const QString& message)
{
    if (e.reply) {
        replies.remove(e.reply);
        QObject::disconnect(e.reply, nullptr, this, nullptr);
        e.reply->abort();
        e.reply->deleteLater();
        e.reply = nullptr;
    }
    // A cut installer must not look like one that can be run.
    if (e.file) {
        e.file->close();
        e.file->remove();
        delete e.file;
        e.file = nullptr;
    }
    e.record.status = record_status::error;
    e.record.finish_ts = clock->now();
    e.record.message = message;
    warning(QStringLiteral("fail"), message);
    emit error(e.record.id, message);
    emit finished(e.record.id, QString());
}

bool manager::move(entry& e, const QString& path)
{
    const QString function = QStringLiteral("move");
    if (e.record.target.isEmpty() || !QFileInfo::exists(e.record.target)) {
        warning(function, QStringLiteral("Attempted to move non-existing file: \"%1\"").arg(e.record.target));
        return false;
    }
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(e.record.target).absoluteFilePath())
        return true;
    const QString dest = unique_path(path);
    QDir().mkpath(QFileInfo(dest).absolutePath());
    if (!QFile::rename(e.record.target, dest)) {
        warning(function, QStringLiteral("Failed to rename file from \"%1\" to \"%2\"").arg(e.record.target, dest));
        return false;
    }
    info(function, QStringLiteral("Moved from \"%1\" to \"%2\"").arg(e.record.target, dest));
    e.record.target = dest;
    return true;
}

} // namespace downloads
