#include "intercom/Intercom.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

namespace {

// One writer name for every sender.
const QString& writer_name()
{
    static const QString empty;
    return empty;
}

constexpr int wait_slice_ms = utils::sleeper::stop_check_ms;

QByteArray credentials(const QString& login, const QString& password)
{
    return (login + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool has_break(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

Intercom::session_data Intercom::session_data::from_json(const QJsonObject& session)
{
    session_data out;
    out.host = session.value(QStringLiteral("IP")).toString();
    out.port = session.value(QStringLiteral("Port")).toInt(0);
    out.login = session.value(QStringLiteral("Login")).toString();
    out.password = session.value(QStringLiteral("Password")).toString();
    out.type = session.value(QStringLiteral("IntercomType")).toString();
    for (const QJsonValue& id : session.value(QStringLiteral("CameraIDList")).toArray())
        out.camera_ids.append(id.toInt());
    out.id = session.value(QStringLiteral("ID")).toInt();
    return out;
}

bool Intercom::session_data::is_isapi() const
{
    return type == QLatin1String("HikVision") || type == QLatin1String("HiWatch");
}

Intercom::Intercom()
    : mixins::logging::writer(logs::category::sound, writer_name())
{
}

Intercom::~Intercom() = default;

QByteArray Intercom::isapi_head(const QString& step, const QString& login, const QString& password)
{
    return "PUT /ISAPI/System/TwoWayAudio/channels/1/" + step.toUtf8() + " HTTP/1.1\r\n"
           "Authorization: Basic " + credentials(login, password) + "\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Connection: keep-alive\r\n"
           "\r\n";
}

QByteArray Intercom::beward_head(const QString& login, const QString& password, const QString& codec)
{
    // Unreserved characters stay; "&", "=", "%", spaces and the rest are escaped so
    // that they cannot change the query.
    return "POST /cgi-bin/transmitaudio_cgi?user=" + QUrl::toPercentEncoding(login)
           + "&pwd=" + QUrl::toPercentEncoding(password) + " HTTP/1.1\r\n"
           "Content-Type: " + codec.toUtf8() + ";boundary=audio\r\n"
           "Connection: Keep-Alive\r\n"
           "\r\n";
}

bool Intercom::holds_line_break(const QString& host, int port, const QString& login, const QString& password)
{
    if (!has_break(host) && !has_break(login) && !has_break(password))
        return false;
    error_nofunc(QStringLiteral("Session data for %1:%2 holds a line break")
                     .arg(QString(host).replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                              .replace(QLatin1Char('\n'), QStringLiteral("\\n")))
                     .arg(port));
    return true;
}

bool Intercom::wait_connected(QTcpSocket* socket)
{
    for (int waited = 0; waited < wait_ms; waited += wait_slice_ms) {
        if (stop_requested)
            return false;
        if (socket->waitForConnected(wait_slice_ms))
            return true;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
    return false;
}

bool Intercom::wait_written(QTcpSocket* socket)
{
    for (int waited = 0; waited < wait_ms; waited += wait_slice_ms) {
        if (socket->bytesToWrite() == 0)
            return true;
        if (stop_requested)
            return false;
        if (!socket->waitForBytesWritten(wait_slice_ms) && socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return socket->bytesToWrite() == 0;
}

QTcpSocket* Intercom::connectToHost(const QString& host, int port, const QString& login, const QString& password,
                                    const QString& type, const QString& codec)
{
    QByteArray request;
    if (type == QLatin1String("Beward"))
        request = beward_head(login, password, codec);
    else if (type == QLatin1String("HikVision") || type == QLatin1String("HiWatch"))
        request = isapi_head(QStringLiteral("audioData"), login, password);
    if (request.isEmpty())
        return nullptr;
    if (holds_line_break(host, port, login, password))
        return nullptr;

    const QString title = QStringLiteral("PlayAudioThread::connectToHost ,common algo");
    auto* socket = new QTcpSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    bool ok = wait_connected(socket);
    if (!ok) {
        error_nofunc(title);
        error_nofunc(QStringLiteral("connection to %1:%2 failed -> %3").arg(host).arg(port).arg(socket->errorString()));
    } else if (socket->write(request) < request.size()) {
        ok = false;
        error_nofunc(title);
        error_nofunc(QStringLiteral("%1:%2 write data failed -> %3").arg(host).arg(port).arg(socket->errorString()));
    } else if (!wait_written(socket)) {
        ok = false;
        error_nofunc(title);
        error_nofunc(QStringLiteral("%1:%2 wait for data written failed -> %3")
                         .arg(host)
                         .arg(port)
                         .arg(socket->errorString()));
    }
    if (ok)
        return socket;
    socket->abort();
    socket->close();
    delete socket;
    return nullptr;
}

bool Intercom::writeData(QTcpSocket* socket, const QByteArray& data, const QString& type)
{
    const QString function = QStringLiteral("writeData");
    if (socket->write(data) < data.size()) {
        debug(function, QStringLiteral("error write(DATA) "));
        return false;
    }
    if (!wait_written(socket)) {
        debug(function, QStringLiteral("error wait for bytes written: %1 %2 %3")
                            .arg(int(socket->state()))
                            .arg(int(socket->error()))
                            .arg(socket->errorString()));
        return false;
    }
    if (type == QLatin1String("Beward")) {
        static const QByteArray separator("--audio");
        if (socket->write(separator) < separator.size()) {
            debug(function, QStringLiteral("error write(--audio) "));
            return false;
        }
        if (!wait_written(socket)) {
            debug(function, QStringLiteral("error --audio written"));
            return false;
        }
    }
    return true;
}

void Intercom::isapi_step(const session_data& session, const QString& step, const QString& title)
{
    if (stop_requested || holds_line_break(session.host, session.port, session.login, session.password))
        return;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(session.host, static_cast<quint16>(session.port), QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
    if (wait_connected(&socket)) {
        const QByteArray request = isapi_head(step, session.login, session.password);
        if (socket.write(request) == request.size())
            wait_written(&socket);
    } else if (!title.isEmpty()) {
        error_nofunc(title);
        error_nofunc(QStringLiteral("connection to %1:%2 failed -> %3")
                         .arg(session.host)
                         .arg(session.port)
                         .arg(socket.errorString()));
    }
    socket.abort();
    socket.close();
}

void Intercom::reopen(session_data& session)
{
    if (stop_requested)
        return;
    db::server* main = db::servers::instance()->find(QString());
    api::client* api = main ? main->api() : nullptr;
    if (!api) {
        session = session_data();
        return;
    }
    const int replaced = session.id;
    const QJsonArray sessions = api->openIntercomAudioSessions(session.camera_ids);
    // The session given up is closed on the server, not left to expire.
    if (replaced != 0)
        api->closeIntercomAudioSessions({replaced});
    session = session_data::from_json(sessions.at(0).toObject());
}
