#include "intercom/PlayAudioThread.h"

#include <QtNetwork/QTcpSocket>

PlayAudioThread::PlayAudioThread(const QJsonObject& session_, const QByteArray& audio_, const QString& codec_,
                                 int repeats_)
    : audio(audio_)
    , session(session_data::from_json(session_))
    , codec(codec_)
    , repeats(repeats_)
{
    // The pacing follows the first type; a reopened session keeps it.
    if (session.is_isapi()) {
        chunk_size = isapi_chunk;
        chunk_pause_us = isapi_pause_us;
    } else if (session.type == QLatin1String("Beward")) {
        chunk_size = beward_chunk;
        chunk_pause_us = beward_pause_us;
    }
    info_nofunc(QStringLiteral("PlayAudioThread params: %1").arg(session.host));
    info_nofunc(QStringLiteral("hostAddress: %1").arg(session.host));
    info_nofunc(QStringLiteral("hostPort: %1").arg(session.port));
    info_nofunc(QStringLiteral("user: %1").arg(session.login));
    info_nofunc(QStringLiteral("password: hidden"));
    info_nofunc(QStringLiteral("intercomType: %1").arg(session.type));
    info_nofunc(QStringLiteral("CameraIDList:"));
    for (int id : session.camera_ids)
        info_nofunc(QStringLiteral("%1").arg(id));
}

PlayAudioThread::~PlayAudioThread()
{
    stop();
    wait();
}

void PlayAudioThread::stop()
{
    request_stop();
}

void PlayAudioThread::reopenSession()
{
    reopen(session);
}

void PlayAudioThread::run()
{
    if (session.is_isapi()) {
        isapi_step(session, QStringLiteral("close"), QStringLiteral("PlayAudioThread::run hik preparation. step 1: close"));
        reopenSession();
        isapi_step(session, QStringLiteral("open"), QStringLiteral("PlayAudioThread::run hik preparation. step 2: open"));
        reopenSession();
    }
    QTcpSocket* socket = stop_is_requested()
                             ? nullptr
                             : connectToHost(session.host, session.port, session.login, session.password, session.type,
                                             codec);
    if (!socket) {
        const bool asked = stop_is_requested();
        request_stop();
        if (!asked)
            emit error(1);
        return;
    }
    int pos = 0;
    while (!stop_is_requested()) {
        emit playing();
        const QByteArray chunk = chunk_size > 0 ? audio.mid(pos * chunk_size, chunk_size) : QByteArray();
        ++pos;
        if (chunk.isEmpty()) {
            // Every byte went out, the last short chunk included: the pass ends.
            pos = 0;
            if (--repeats <= 0) {
                emit error(0);
                break;
            }
            continue;
        }
        if (stop_is_requested())
            break;
        if (!writeData(socket, chunk, session.type)) {
            if (stop_is_requested())
                break;
            error_nofunc(QStringLiteral("PlayAudioThread::run ,common algo"));
            error_nofunc(QStringLiteral("%1:%2 write audio data failed -> %3")
                             .arg(session.host)
                             .arg(session.port)
                             .arg(socket->errorString()));
            request_stop();
            emit error(3);
            break;
        }
        debug_nofunc(QStringLiteral("audio sent ok. pos: %1").arg(pos));
        sleeper()->sleep_us(chunk_pause_us, &stop_requested);
    }
    info_nofunc(QStringLiteral("sending audio complete"));
    socket->abort();
    socket->close();
    delete socket;
}
