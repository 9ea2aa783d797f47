#include "downloads/manager.h"
#include "downloads/manager_entry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkRequest>

#include <cerrno>

namespace downloads {

// --- Reply signals ---

manager::entry* manager::entry_of(QObject* sender, const QString& function) const
{
    auto* reply = qobject_cast<QNetworkReply*>(sender);
    if (!reply) {
        warning(function, QStringLiteral("Invalid reply pointer"));
        return nullptr;
    }
    entry* found = replies.value(reply, nullptr);
    if (!found) {
        warning(function, QStringLiteral("Target record not found for the reply instance"));
        return nullptr;
    }
    if (found->removing) {
        debug(function, QStringLiteral("Target %1 being removed, late QNetworkReply signal, ignoring").arg(id_text(found->record.id)));
        return nullptr;
    }
    return found;
}

void manager::s_metadata()
{
    const QString function = QStringLiteral("s_metadata");
    entry* e = entry_of(sender(), function);
    if (!e)
        return;
    const QString id = id_text(e->record.id);
    const QVariant status = e->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        e->accepting = code >= 200 && code <= 299;
        if (!e->accepting)
            warning(function, QStringLiteral("Non-success status code for %1: %2").arg(id).arg(code));
    }
    if (e->accepting && e->record.kind == 0) {
        const QVariant length = e->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > size_limit) {
            fail(*e,
                 QStringLiteral("Download failed for %1: the file of %2 bytes is larger than %3 bytes")
                     .arg(id)
                     .arg(length.toULongLong())
                     .arg(size_limit),
                 failure::too_large, QString(), true);
            return;
        }
    }

    const QString disposition = QString::fromLatin1(e->reply->rawHeader("Content-Disposition"));
    static const QRegularExpression extended(
        QStringLiteral("filename\\*\\s*=\\s*\"?(?:UTF-8|utf-8)''([^;\\n\"]*)\"?"));
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*\"?([^;\\n\"]*)\"?"));
    QString announced;
    const QRegularExpressionMatch first = extended.match(disposition);
    if (first.hasMatch()) {
        announced = QUrl::fromPercentEncoding(first.captured(1).toUtf8());
    } else {
        const QRegularExpressionMatch second = plain.match(disposition);
        if (second.hasMatch())
            announced = QString::fromUtf8(second.captured(1).toLatin1());
    }
    const QString old = e->record.name;
    if (!announced.isEmpty())
        e->record.name = announced;
    if (e->record.name.isEmpty())
        e->record.name = e->record.source.fileName(QUrl::FullyDecoded);
    if (!e->record.name.isEmpty() && e->record.name != old) {
        info(function, QStringLiteral("Name changed for %1 from \"%2\" to \"%3\", obtained from metadata")
                           .arg(id, old, e->record.name));
        if (e->rename_by_meta)
            follow_name(*e);
        emit renamed(e->record.id, e->record.name);
        save();
    }
}

void manager::follow_name(entry& e)
{
    const QString folder = QFileInfo(e.move_path).absolutePath();
    e.move_path = path_in_folder(folder, e.record.name, e.move_path);
}

void manager::s_progress(qint64 bytes_received, qint64 bytes_total)
{
    Q_UNUSED(bytes_received);
    entry* e = entry_of(sender(), QStringLiteral("s_progress"));
    if (!e || !e->accepting)
        return;
    // What the file took, not what the network brought.
    e->record.bytes_downloaded = e->sink->written;
    e->record.bytes_total = quint64(bytes_total);
    if (e->record.bytes_total != 0)
        emit progress(e->record.id, float(e->record.bytes_downloaded) * 100.0f / float(e->record.bytes_total));
}

void manager::s_ready_read()
{
    entry* e = entry_of(sender(), QStringLiteral("s_ready_read"));
    if (!e || !e->accepting)
        return;
    read_some(*e);
}

void manager::s_room(const QUuid& id)
{
    entry* e = entries.value(id, nullptr);
    if (e && !e->removing && e->reply && e->accepting)
        read_some(*e);
}

bool manager::read_some(entry& e)
{
    QNetworkReply* reply = e.reply;
    const QString id = id_text(e.record.id);
    bool taken = false;
    // Pieces of at most read_piece bytes, until the writer has enough waiting: the
    // rest stays with the reply, whose bounded buffer then holds the network back.
    // The reply's end takes everything left.
    while (reply->bytesAvailable() > 0) {
        if (!e.ending && e.sink->queued >= file_writer::max_queued) {
            e.sink->waiting = true;
            // The writer may have made room between the look and the mark.
            if (e.sink->queued >= file_writer::max_queued || !e.sink->waiting.exchange(false))
                break;
        }
        const QByteArray data = reply->read(qMin(reply->bytesAvailable(), file_writer::read_piece));
        if (data.isEmpty())
            break;
        if (e.record.kind == 0 && e.received + quint64(data.size()) > size_limit) {
            fail(e, QStringLiteral("Download failed for %1: more than %2 bytes").arg(id).arg(size_limit),
                 failure::too_large, QString(), true);
            return false;
        }
        if (e.record.status != record_status::added && e.record.status != record_status::downloading)
            continue;
        e.received += quint64(data.size());
        writer.write(e.sink, data);
        taken = true;
    }
    if (taken && e.record.status != record_status::downloading) {
        info(QStringLiteral("s_ready_read"),
             QStringLiteral("Download %1 for \"%2\" started").arg(id, address_text(e.record.source)));
        e.record.start_ts = clock->now();
        e.record.status = record_status::downloading;
        emit started(e.record.id);
        compute_global_status();
    }
    return true;
}

void manager::follow_redirect(entry& e, const QUrl& url)
{
    const QString id = id_text(e.record.id);
    const QString scheme = url.scheme().toLower();
    const bool safe = scheme == QLatin1String("https")
                      || (scheme == QLatin1String("http") && e.record.source.scheme().toLower() == QLatin1String("http"));
    if (!url.isValid() || !safe || e.redirects >= max_redirects) {
        fail(e, tr("Download failed for %1: %2").arg(id, QStringLiteral("refused redirect to \"%1\"").arg(address_text(url))),
             failure::network, QStringLiteral("Переадресация отклонена"));
        return;
    }
    e.redirects += 1;
    replies.remove(e.reply);
    redirected(e, url);
    if (!start(e)) {
        fail(e, tr("Download failed for %1: %2").arg(id, QStringLiteral("cannot follow the redirect")),
             e.record.failure == failure::none ? failure::network : e.record.failure, e.record.failure_detail);
        return;
    }
    replies.insert(e.reply, &e);
}

void manager::s_redirected(const QUrl& url)
{
    entry* e = entry_of(sender(), QStringLiteral("s_redirected"));
    if (e)
        redirected(*e, url);
}

void manager::redirected(entry& found, const QUrl& url)
{
    entry* e = &found;
    info(QStringLiteral("s_redirected"), QStringLiteral("Download %1 for \"%2\" redirected to \"%3\"")
                                             .arg(id_text(e->record.id), address_text(e->record.source), address_text(url)));
    e->record.source = url;
    emit updated(e->record.id);
}

void manager::s_reply_finished()
{
    const QString function = QStringLiteral("s_reply_finished");
    entry* e = entry_of(sender(), function);
    if (!e)
        return;
    QNetworkReply* reply = e->reply;
    const QString id = id_text(e->record.id);
    const bool failed = reply->error() != QNetworkReply::NoError;

    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!failed && redirect.isValid() && code >= 300 && code <= 399) {
        follow_redirect(*e, reply->url().resolved(redirect.toUrl()));
        return;
    }
    if (failed) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (e->record.is_clip() && status.isValid() && status.toInt() == 423
            && quint64(e->attempts) < quint64(5) * quint64(qMax<qint64>(0, e->record.metainfo.archive_duration))) {
            restart_later(*e);
            return;
        }
        // An error status names the server's answer; the reply's own text would
        // carry the address, which a clip keeps to itself.
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        if (status.isValid() && status.toInt() >= 400)
            fail(*e, tr("Download failed for %1: %2").arg(id, reply->errorString()), failure::server,
                 QStringLiteral("%1 %2").arg(status.toInt()).arg(phrase).trimmed());
        else
            fail(*e, tr("Download failed for %1: %2").arg(id, reply->errorString()), failure::network,
                 reply->errorString());
        return;
    }

    // The bytes still with the reply go to the writer; the download is done only
    // when the writer has put the last of them on disk (s_written).
    e->ending = true;
    if (e->accepting && !read_some(*e))
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool known = false;
    const qint64 announced = length.toLongLong(&known);
    e->expected = length.isValid() && known && announced >= 0 ? announced : -1;
    {
        QMutexLocker guard(&e->mutex);
        e->release_reply(clock);
    }
    replies.remove(reply);
    writer.finish(e->sink);
}

void manager::s_written(const QUuid& id, quint32 generation)
{
    entry* e = entries.value(id, nullptr);
    if (!e || e->removing || !e->ending || generation != e->sink->generation || !e->running())
        return;
    e->ending = false;
    complete(*e);
}

void manager::s_write_failed(const QUuid& id, quint32 generation)
{
    entry* e = entries.value(id, nullptr);
    if (!e || e->removing || generation != e->sink->generation || !e->running())
        return;
    e->ending = false;
    bool removed = false;
    bool told = false;
    QString text;
    QString path;
    {
        QMutexLocker guard(&e->mutex);
        removed = e->sink->removed;
        told = e->sink->error_told;
        text = e->sink->error_text;
        path = e->record.target;
    }
    const QString message = tr("Download failed for %1: %2").arg(id_text(id));
    if (removed) {
        const bool folder_gone = !QFileInfo(path).absoluteDir().exists();
        fail(*e, message.arg(QStringLiteral("\"%1\" was removed while it was written").arg(path)),
             folder_gone ? failure::folder_removed : failure::removed, QString());
        return;
    }
    fail(*e, message.arg(QStringLiteral("cannot write \"%1\": %2").arg(path, text)), told ? failure_of(text) : failure::file,
         told ? text : QString(), true);
}

void manager::complete(entry& found)
{
    entry* e = &found;
    const QString function = QStringLiteral("s_reply_finished");
    const QString id = id_text(e->record.id);
    const quint64 written = e->sink->written;
    e->record.bytes_downloaded = written;
    e->record.bytes_total = e->expected >= 0 ? quint64(e->expected) : written;
    const QString message = tr("Download failed for %1: %2").arg(id);
    // Whole: every byte read is on disk, as many as the reply announced, and the file
    // is still where it was written.
    if (written != e->received || (e->expected >= 0 && written != quint64(e->expected))) {
        const QString detail = QStringLiteral("%1 из %2 байт").arg(written).arg(e->expected >= 0 ? quint64(e->expected) : e->received);
        fail(*e, message.arg(QStringLiteral("%1 of %2 bytes written").arg(written).arg(e->record.bytes_total)),
             failure::incomplete, detail);
        return;
    }
    const QFileInfo on_disk(e->record.target);
    if (!on_disk.exists() || quint64(on_disk.size()) != written) {
        const bool folder_gone = !on_disk.absoluteDir().exists();
        fail(*e, message.arg(QStringLiteral("\"%1\" is gone or cut").arg(e->record.target)),
             folder_gone ? failure::folder_removed : failure::removed, QString());
        return;
    }
    // The last share reported follows what the file took.
    if (e->record.bytes_total != 0)
        emit progress(e->record.id, float(written) * 100.0f / float(e->record.bytes_total));
    e->record.status = record_status::finished;
    info(function, QStringLiteral("Download %1 completed").arg(id));
    if (!e->move_path.isEmpty()) {
        if (!move(*e, e->move_path)) {
            warning(function, QStringLiteral("Failed to move completed download %1 to wanted path: \"%2\"").arg(id, e->move_path));
            fail(*e, message.arg(QStringLiteral("cannot move it to \"%1\"").arg(e->move_path)), failure::move, e->move_error);
            return;
        }
    }
    {
        QMutexLocker guard(&e->mutex);
        e->close_files();
    }
    if (e->move_path.isEmpty() && !e->use_tmp && e->record.target.endsWith(unfinished_suffix)) {
        const QString target = e->record.target;
        const QString final = unique_path(target.left(target.size() - unfinished_suffix.size()));
        QFile working(target);
        if (working.rename(final)) {
            e->record.target = final;
            info(function, QStringLiteral("Removed %1 suffix for %2, final path: \"%3\"").arg(unfinished_suffix, id, final));
        } else {
            warning(function, QStringLiteral("Failed to remove %1 suffix for %2 from \"%3\"").arg(unfinished_suffix, id, target));
            fail(*e, message.arg(QStringLiteral("cannot rename it to \"%1\"").arg(final)), failure::move,
                 working.errorString());
            return;
        }
    }
    // Where the file really is, also when it took a numbered copy name.
    emit finished(e->record.id, e->record.target);
    save();
    compute_global_status();
}

void manager::fail(entry& e, const QString& message, failure kind, const QString& detail, bool discard)
{
    if (e.reply)
        replies.remove(e.reply);
    e.record.status = record_status::error;
    e.ending = false;
    e.record.failure = kind;
    e.record.failure_detail = detail;
    e.record.message = failure_text(kind, detail);
    {
        QMutexLocker guard(&e.mutex);
        e.release_reply(clock);
        if (e.tmp) {
            e.tmp->setAutoRemove(false);
            e.tmp->close();
            e.tmp->remove();
        } else if (e.file && discard) {
            // A cut installer, or a file the disk refused part of, must not stay behind.
            e.file->close();
            e.file->remove();
        }
        e.close_files();
    }
    warning(QStringLiteral("fail"), message);
    emit error(e.record.id, message);
    emit finished(e.record.id, QString());
    save();
    compute_global_status();
}

} // namespace downloads
