// A front before the test servers, as whoever is on the path could be: a connection
// that opens with a TLS record (a client's handshake) is passed to a TLS server or
// spoiled as the test says; any other is passed on to a plain server. Runs on the
// thread that made it, whose event loop (a nested one of the client will do) serves it.
#pragma once

#include <QtCore/QObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <sys/socket.h>

namespace testsupport {

class tls_front : public QObject
{
public:
    // What a handshake gets.
    enum class handshake {
        pass,        // passed to the TLS server
        answer_http, // answered "HTTP/1.1 400 Bad Request", as a plain server does, and closed
        reset,       // the connection reset (RST)
        close,       // the connection closed (FIN)
        hold,        // never answered: open until the client leaves
    };

    // Listens on host:port (0: a free one); handshakes go to tls_port, the rest to
    // plain_port (0: refused by a close), both on 127.0.0.1.
    bool start(quint16 tls_port, quint16 plain_port, const QHostAddress& host = QHostAddress::LocalHost,
               quint16 port = 0)
    {
        tls_target = tls_port;
        plain_target = plain_port;
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { first_bytes(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return listener.listen(host, port);
    }
    // "HOST:PORT", as a user types it.
    QString address() const
    {
        return QStringLiteral("%1:%2").arg(listener.serverAddress().toString()).arg(listener.serverPort());
    }
    quint16 port() const { return listener.serverPort(); }

    handshake mode = handshake::pass;
    int handshakes = 0;   // connections that opened with a TLS record
    int plain = 0;        // connections passed on to the plain server

private:
    void first_bytes(QTcpSocket* socket)
    {
        if (socket->property("decided").toBool())
            return;
        socket->setProperty("decided", true);
        if (socket->peek(1) != QByteArray(1, '\x16')) {
            ++plain;
            pass_on(socket, plain_target);
            return;
        }
        ++handshakes;
        switch (mode) {
        case handshake::pass:
            pass_on(socket, tls_target);
            return;
        case handshake::answer_http:
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                          "Connection: close\r\n\r\nBad Request");
            socket->disconnectFromHost();
            return;
        case handshake::reset: {
            const struct linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
            socket->deleteLater();
            return;
        }
        case handshake::close:
            socket->readAll();
            socket->disconnectFromHost();
            return;
        case handshake::hold:
            return;
        }
    }

    void pass_on(QTcpSocket* socket, quint16 target)
    {
        if (target == 0) {
            socket->disconnectFromHost();
            return;
        }
        auto* upstream = new QTcpSocket(socket);
        connect(upstream, &QTcpSocket::connected, socket, [socket, upstream] { upstream->write(socket->readAll()); });
        connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(socket->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, socket, &QTcpSocket::disconnectFromHost);
        connect(socket, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, target);
    }

    QTcpServer listener;
    quint16 tls_target = 0;
    quint16 plain_target = 0;
};

} // namespace testsupport
