// Why a blocking request failed, and the sentence that tells the user so. The
// journal keeps the transport's own English detail; the user reads these.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QSslError>

namespace api {

struct request_failure {
    enum class kind {
        none,
        unreachable,    // no connection, or it broke before a reply
        timed_out,      // no complete reply within the time limit
        too_large,      // the reply passed the size bound
        cut_short,      // the reply ended before its declared length
        http_status,    // the server answered with an HTTP error status
        not_understood, // the reply is not the JSON the client reads
        certificate,    // the server's TLS certificate was refused
        // No TLS: never a reason to sign in over http by itself (see no_tls).
        tls_stalled,     // connected, but the TLS handshake did not complete in time
        tls_refused,     // connected, and the handshake was refused (an alert, a reset, a
                         // close, an answer that is no TLS such as plain HTTP)
        tls_unreachable, // an address without a scheme: no connection to its TLS port
        cancelled,       // ended unanswered: the sign-in was abandoned or the program ends
    };

    kind what = kind::none;
    int http_status = 0;                        // http_status: the status
    QList<QSslError::SslError> certificate;     // certificate: the reasons, in order

    bool failed() const { return what != kind::none; }
    // The address found no TLS where it was looked for: a sign-in there goes on only
    // over an http the user chose.
    bool no_tls() const
    {
        return what == kind::tls_stalled || what == kind::tls_refused || what == kind::tls_unreachable;
    }
};

// "Сервер не ответил вовремя" and the like: one Russian sentence without a full stop.
QString user_text(const request_failure& failure);
// "Ошибка подключения" of a server address that could not be reached; a refused
// certificate adds its reason ("Ошибка подключения: сертификат сервера выдан для
// другого имени"), as browsers tell it.
QString connection_error_text(const request_failure& failure);
// Why a certificate was refused, in Russian: a wrong name first, then the dates, then trust.
QString certificate_text(const QList<QSslError::SslError>& reasons);

} // namespace api
