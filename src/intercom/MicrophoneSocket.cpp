#include "intercom/MicrophoneSocket.h"

#include "core/utils/g711.h"

#include <QtNetwork/QTcpSocket>

MicrophoneSocket::MicrophoneSocket(const QJsonObject& session_, const QString& codec_)
    : session(session_data::from_json(session_))
    , codec(codec_)
{
}

MicrophoneSocket::~MicrophoneSocket()
{
    delete socket;
}

void MicrophoneSocket::offer(const QByteArray& block)
{
    if (stop_is_requested())
        return;
    if (queued.fetch_add(block.size()) + block.size() > max_queued_bytes) {
        queued.fetch_sub(block.size());
        if (!overflow_told.exchange(true))
            debug(QStringLiteral("offer"),
                  QStringLiteral("The sender falls behind: microphone blocks past %1 bytes are dropped")
                      .arg(max_queued_bytes));
        return;
    }
    QMetaObject::invokeMethod(this, [this, block] {
        queued.fetch_sub(block.size());
        processReadData(block);
    }, Qt::QueuedConnection);
}

void MicrophoneSocket::reopenSession()
{
    reopen(session);
}

void MicrophoneSocket::start()
{
    if (session.is_isapi()) {
        isapi_step(session, QStringLiteral("close"), QString());
        reopenSession();
        isapi_step(session, QStringLiteral("open"), QString());
        reopenSession();
    }
    if (!stop_is_requested())
        socket = connectToHost(session.host, session.port, session.login, session.password, session.type, codec);
    if (!socket) {
        // Blocks that waited for the connection go nowhere.
        request_stop();
        emit error(2);
        return;
    }
    emit onConnected();
}

void MicrophoneSocket::stop()
{
    emit onDisconnected();
    request_stop();
    if (socket) {
        socket->abort();
        socket->close();
        delete socket;
        socket = nullptr;
    }
}

void MicrophoneSocket::processReadData(QByteArray audioData)
{
    if (stop_is_requested())
        return;
    QByteArray converted;
    if (codec == QLatin1String("G.711U"))
        converted = utils::g711::encode_ulaw(audioData);
    else if (codec == QLatin1String("G.711A"))
        converted = utils::g711::encode_alaw(audioData);
    if (!socket)
        return;
    const QString function = QStringLiteral("processReadData");
    if (writeData(socket, converted, session.type))
        debug(function, QStringLiteral("audio sent ok."));
    else
        debug(function, QStringLiteral("audio sent error"));
}
