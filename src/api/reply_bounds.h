// How the API client's transport bounds a reply: a form body posted from a device of
// its own, a read buffer that keeps the network layer's thread close to the reader,
// the size bound and the overall deadline, and the judgement of a finished reply.
// Used by the client's transport alone.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

#include <initializer_list>

namespace utils {
class clock;
class stop_switch;
}

namespace api::transport {

// A POST request of a form, which follows no redirect by itself.
QNetworkRequest form_request(const QUrl& url);

// Posts a form body from a device of its own (see form_body in the source); a body
// sent once is never sent again by the network layer.
QNetworkReply* post_form(QNetworkAccessManager* manager, QNetworkRequest request, const QByteArray& bytes, bool once);

// Aborts the reply once it is known to be larger than max_reply_bytes, taking its body
// out as it comes.
void bound_reply_size(QNetworkReply* reply);

// Aborts the reply when it has not finished within timeout_ms.
void bound_reply_time(QNetworkReply* reply, int timeout_ms, utils::clock* clock);

// Runs a local event loop until the reply has finished, at most timeout_ms. A switch
// set meanwhile (from any thread), or set already, aborts the reply: it ends cancelled.
void wait_for(QNetworkReply* reply, int timeout_ms, utils::clock* clock,
              std::initializer_list<const utils::stop_switch*> stops = {});

// A finished reply as the transport judges it.
struct reply_outcome {
    QByteArray body;           // empty when a limit ended the reply
    bool limit_hit = false;    // the deadline or the size bound ended it
    bool cut_short = false;    // fewer bytes came than the reply declared
    bool cancelled = false;    // a stop switch ended it (no answer is read)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString error_text;
    int http_status = 0;       // 0 when no status came
};

// Reads a finished reply: the deadline (timeout_ms) and the size bound come before
// whatever the network layer says.
reply_outcome judge(QNetworkReply* reply, int timeout_ms);

} // namespace api::transport
