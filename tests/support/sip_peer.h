// A SIP peer of a test on a UDP port of its own: it sends hand-made requests to the
// SIP client (through the test server's relay or straight to the client's port) and
// reads the answers that come back.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>

namespace testsupport {

class sip_peer
{
public:
    explicit sip_peer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    bool bound = false;
    QUdpSocket socket;

    // Its address as "ip:port".
    QByteArray local() const;

    // A request from caller to uri; `from` is the From header's value up to its tag
    // (empty: the caller's plain address), `extra` header lines ended by CRLF. A body
    // is "application/sdp" for an INVITE, else "text/plain".
    QByteArray request(const QByteArray& method, const QString& uri, const QByteArray& caller,
                       const QByteArray& call_id, const QByteArray& body = {}, const QByteArray& from = {},
                       const QByteArray& extra = {}) const;

    bool send(const QByteArray& datagram, const QHostAddress& to, int port);

    // The status of the first final answer of that call id within wait (0: none).
    int final_status(const QByteArray& call_id, int wait);
    // The final statuses by call id, once `count` calls have one or wait is over.
    QMap<QByteArray, int> final_statuses(int count, int wait);
};

} // namespace testsupport
