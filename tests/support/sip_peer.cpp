#include "support/sip_peer.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtTest/QtTest>

namespace testsupport {

namespace {

// The final status of an answer (0 for a provisional one or no answer) and its call id.
int final_code(const QByteArray& got)
{
    const int code = got.startsWith("SIP/2.0 ") ? got.mid(8, 3).toInt() : 0;
    return code >= 200 ? code : 0;
}

} // namespace

sip_peer::sip_peer(const QHostAddress& address)
{
    bound = socket.bind(address, 0);
}

QByteArray sip_peer::local() const
{
    return socket.localAddress().toString().toLatin1() + ':' + QByteArray::number(socket.localPort());
}

QByteArray sip_peer::request(const QByteArray& method, const QString& uri, const QByteArray& caller,
                             const QByteArray& call_id, const QByteArray& body, const QByteArray& from,
                             const QByteArray& extra) const
{
    const QByteArray address = "<sip:" + caller + "@" + local() + ">";
    QByteArray text = method + ' ' + uri.toLatin1() + " SIP/2.0\r\n"
                      "Via: SIP/2.0/UDP " + local() + ";branch=z9hG4bK" + call_id + ";rport\r\n"
                      "Max-Forwards: 70\r\n"
                      "From: " + (from.isEmpty() ? address : from) + ";tag=peer1\r\n"
                      "To: <" + uri.toLatin1() + ">\r\n"
                      "Call-ID: " + call_id + "\r\n"
                      "CSeq: 1 " + method + "\r\n"
                      "Contact: " + address + "\r\n" + extra;
    if (!body.isEmpty())
        text += QByteArray("Content-Type: ") + (method == "INVITE" ? "application/sdp" : "text/plain") + "\r\n";
    return text + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool sip_peer::send(const QByteArray& datagram, const QHostAddress& to, int port)
{
    return socket.writeDatagram(datagram, to, quint16(port)) == datagram.size();
}

int sip_peer::final_status(const QByteArray& call_id, int wait)
{
    int status = 0;
    const bool answered = QTest::qWaitFor(
        [&] {
            while (socket.hasPendingDatagrams()) {
                const QByteArray got = socket.receiveDatagram().data();
                const int code = final_code(got);
                // The relay writes its header names in lower case.
                if (code != 0 && got.toLower().contains("call-id: " + call_id.toLower()))
                    status = code;
            }
            return status != 0;
        },
        wait);
    return answered ? status : 0;
}

QMap<QByteArray, int> sip_peer::final_statuses(int count, int wait)
{
    QMap<QByteArray, int> finals;
    (void)QTest::qWaitFor(
        [&] {
            while (socket.hasPendingDatagrams()) {
                const QByteArray got = socket.receiveDatagram().data();
                const int at = got.toLower().indexOf("call-id: ");
                if (final_code(got) == 0 || at < 0)
                    continue;
                finals.insert(got.mid(at + 9, got.indexOf('\r', at) - at - 9), final_code(got));
            }
            return finals.size() >= count;
        },
        wait);
    return finals;
}

} // namespace testsupport
