#include "downloads/manager.h"
#include "downloads/manager_entry.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkRequest>

#include <cerrno>

namespace downloads {

namespace {

// A Content-Type that no clip comes as: a page, a text, a JSON or XML answer.
bool text_type(const QString& content_type)
{
    const QString type = content_type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("html"))
           || type.contains(QLatin1String("json")) || type.contains(QLatin1String("xml"));
}

// Whether a file of that name is an MP4 (or QuickTime) file, made of boxes.
bool mp4_name(const QString& name)
{
    static const QStringList suffixes{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                      QStringLiteral("3gp")};
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

} // namespace

QString manager::answer_words(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(max_answer_bytes));
    static const QRegularExpression hidden(QStringLiteral("<(script|style)\\b[^>]*>.*?(</\\1\\s*>|$)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comment(QStringLiteral("<!--.*?(-->|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*(>|$)"));
    static const QRegularExpression number(QStringLiteral("&#(x[0-9a-fA-F]{1,6}|[0-9]{1,7});"));
    text.replace(hidden, QStringLiteral(" "));
    text.replace(comment, QStringLiteral(" "));
    text.replace(tag, QStringLiteral(" "));
    QString decoded;
    int at = 0;
    for (QRegularExpressionMatchIterator it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        decoded += text.midRef(at, m.capturedStart() - at);
        const QString digits = m.captured(1);
        bool ok = false;
        const uint code = digits.startsWith(QLatin1Char('x')) ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        decoded += ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                       ? QString::fromUcs4(&code, 1)
                       : QStringLiteral(" ");
        at = m.capturedEnd();
    }
    decoded += text.midRef(at);
    decoded.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    decoded.replace(QLatin1String("&lt;"), QLatin1String("<"));
    decoded.replace(QLatin1String("&gt;"), QLatin1String(">"));
    decoded.replace(QLatin1String("&quot;"), QLatin1String("\""));
    decoded.replace(QLatin1String("&#39;"), QLatin1String("'"));
    decoded.replace(QLatin1String("&apos;"), QLatin1String("'"));
    decoded.replace(QLatin1String("&amp;"), QLatin1String("&"));
    QString plain;
    for (const QChar c : qAsConst(decoded)) {
        const QChar::Category kind = c.category();
        plain += kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Separator_Line
                         || kind == QChar::Separator_Paragraph
                     ? QChar(QLatin1Char(' '))
                     : c;
    }
    plain = plain.simplified();
    if (plain.size() > max_words_chars) {
        int end = max_words_chars;
        if (plain.at(end - 1).isHighSurrogate())
            end -= 1;
        plain = plain.left(end).trimmed() + QChar(0x2026);
    }
    return plain;
}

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
    if (e->accepting && e->record.is_clip() && e->received == 0 && e->head.isEmpty()) {
        // A clip's answer is looked at before a byte of it takes the clip's name: a
        // page or a text is the server's words, not a clip.
        const QString type = e->reply->header(QNetworkRequest::ContentTypeHeader).toString();
        e->not_video = text_type(type);
        e->check_mp4 = mp4_name(e->move_path.isEmpty() ? e->record.source.fileName() : e->move_path);
        e->sniffing = !e->not_video && e->check_mp4;
        e->boxes = mp4_boxes();
        if (e->not_video)
            warning(function, QStringLiteral("The clip %1 came as \"%2\", not as video").arg(id, type));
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
        QByteArray bytes = data;
        if ((e.not_video || e.sniffing) && !video_bytes(e, bytes)) {
            if (e.not_video && e.head.size() >= max_answer_bytes) {
                fail(e, tr("Download failed for %1: %2").arg(id, QStringLiteral("the clip's address answered no video")),
                     failure::not_video, answer_words(e.head), true);
                return false;
            }
            continue;
        }
        if (e.check_mp4)
            e.boxes.feed(bytes);
        e.received += quint64(bytes.size());
        writer.write(e.sink, bytes);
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

bool manager::video_bytes(entry& e, QByteArray& data)
{
    if (e.not_video) {
        e.head += data.left(max_answer_bytes - e.head.size());
        return false;
    }
    e.head += data;
    mp4_boxes start;
    start.feed(e.head.left(mp4_boxes::header_bytes));
    if (start.start() == mp4_boxes::opening::undecided)
        return false;
    e.sniffing = false;
    if (start.start() == mp4_boxes::opening::other) {
        warning(QStringLiteral("s_ready_read"),
                QStringLiteral("The clip %1 does not start as an MP4 file").arg(id_text(e.record.id)));
        e.not_video = true;
        e.head.truncate(max_answer_bytes);
        return false;
    }
    data = e.head;
    e.head.clear();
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
    // Fewer bytes than a box header: not a clip either.
    if (e->sniffing) {
        e->sniffing = false;
        e->not_video = true;
    }
    if (e->not_video) {
        fail(*e, tr("Download failed for %1: %2").arg(id, QStringLiteral("the clip's address answered no video")),
             failure::not_video, answer_words(e->head), true);
        return;
    }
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
    // A clip that came without a length is whole only when its container is: an
    // MP4's boxes add up to the file and its index is there.
    if (e->expected < 0 && e->check_mp4 && !e->boxes.whole()) {
        fail(*e, message.arg(QStringLiteral("the MP4 file of %1 bytes is cut (its boxes do not add up or it has no index)")
                                 .arg(written)),
             failure::incomplete, QString(), true);
        return;
    }
    // The last share reported follows what the file took.
    if (e->record.bytes_total != 0)
        emit progress(e->record.id, float(written) * 100.0f / float(e->record.bytes_total));
    // A receiver of the signal may have cancelled or removed it.
    if (!entries.contains(found.record.id) || e->removing || !e->running())
        return;
    info(function, QStringLiteral("Download %1 completed").arg(id));
    QString wanted = e->move_path;
    const QString target = e->record.target;
    if (wanted.isEmpty() && !e->use_tmp && target.endsWith(unfinished_suffix))
        wanted = target.left(target.size() - unfinished_suffix.size());
    if (wanted.isEmpty() || QFileInfo(wanted).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
        {
            QMutexLocker guard(&e->mutex);
            e->close_files();
        }
        finish_whole(*e);
        return;
    }
    // The download ends once the writer has the whole file at its final name.
    start_final_move(*e, wanted);
}

void manager::finish_whole(entry& e)
{
    e.record.status = record_status::finished;
    // Where the file really is, also when it took a numbered copy name.
    emit finished(e.record.id, e.record.target);
    save();
    compute_global_status();
}

void manager::s_moved(const QUuid& id, quint32 generation, const QString& path)
{
    entry* e = entries.value(id, nullptr);
    if (!e || e->removing || !e->moving || generation != e->sink->generation)
        return;
    e->moving = false;
    const QString from = e->record.target;
    e->record.target = path;
    e->info(QStringLiteral("move"), QStringLiteral("Moved from \"%1\" to \"%2\"").arg(from, path));
    if (e->record.status == record_status::finished) {
        emit updated(id);
        save();
        return;
    }
    if (e->running())
        finish_whole(*e);
}

void manager::s_move_failed(const QUuid& id, quint32 generation, const QString& error_text, bool kept)
{
    entry* e = entries.value(id, nullptr);
    if (!e || e->removing || !e->moving || generation != e->sink->generation)
        return;
    e->moving = false;
    const QString function = QStringLiteral("move");
    e->warning(function, QStringLiteral("Failed to move \"%1\" to \"%2\": %3%4")
                             .arg(e->record.target, e->moving_to, error_text,
                                  kept ? QStringLiteral(", the whole file stays where it was") : QString()));
    // A finished download keeps its file where it was.
    if (!e->running())
        return;
    const failure kind = failure_of(error_text);
    e->record.status = record_status::error;
    e->record.failure = kept ? failure::move_kept : failure::move;
    e->record.failure_detail = kind == failure::file ? error_text : failure_text(kind, QString());
    e->record.message = failure_text(e->record.failure, e->record.failure_detail);
    const QString message = tr("Download failed for %1: %2")
                                .arg(id_text(id), QStringLiteral("cannot move it to \"%1\": %2").arg(e->moving_to, error_text));
    warning(QStringLiteral("fail"), message);
    emit error(id, message);
    emit finished(id, QString());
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
