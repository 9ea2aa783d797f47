#include "api/request_failure.h"

#include "api/transport_limits.h"

namespace api {

QString certificate_text(const QList<QSslError::SslError>& reasons)
{
    // The reason the user can act on first: a wrong name says the most.
    if (reasons.contains(QSslError::HostNameMismatch))
        return QStringLiteral("сертификат сервера выдан для другого имени");
    if (reasons.contains(QSslError::CertificateExpired))
        return QStringLiteral("срок действия сертификата сервера истёк");
    if (reasons.contains(QSslError::CertificateNotYetValid))
        return QStringLiteral("срок действия сертификата сервера ещё не начался");
    if (reasons.contains(QSslError::CertificateRevoked))
        return QStringLiteral("сертификат сервера отозван");
    for (const QSslError::SslError reason : reasons) {
        switch (reason) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            return QStringLiteral("сертификат сервера не заверен доверенным центром");
        default:
            break;
        }
    }
    return QStringLiteral("сертификат сервера недействителен");
}

QString connection_error_text(const request_failure& failure)
{
    const QString text = QStringLiteral("Ошибка подключения");
    switch (failure.what) {
    case request_failure::kind::certificate:
        return text + QStringLiteral(": ") + certificate_text(failure.certificate);
    case request_failure::kind::tls_stalled:
    case request_failure::kind::tls_refused:
    case request_failure::kind::tls_unreachable: {
        const QString reason = user_text(failure);
        return text + QStringLiteral(": ") + reason.left(1).toLower() + reason.mid(1);
    }
    default:
        return text;
    }
}

QString user_text(const request_failure& failure)
{
    switch (failure.what) {
    case request_failure::kind::none:
        return QString();
    case request_failure::kind::unreachable:
        return QStringLiteral("Не удалось подключиться к серверу");
    case request_failure::kind::timed_out:
        return QStringLiteral("Сервер не ответил вовремя");
    case request_failure::kind::too_large:
        return QStringLiteral("Ответ сервера слишком велик");
    case request_failure::kind::cut_short:
        return QStringLiteral("Ответ сервера оборвался");
    case request_failure::kind::http_status:
        return QStringLiteral("Сервер сообщил об ошибке (HTTP %1)").arg(failure.http_status);
    case request_failure::kind::not_understood:
        return QStringLiteral("Ответ сервера не удалось разобрать");
    case request_failure::kind::certificate:
        return QStringLiteral("Сертификат сервера не принят: %1").arg(certificate_text(failure.certificate));
    case request_failure::kind::tls_stalled:
        return QStringLiteral("Защищённое соединение (TLS) не установлено за %1 с, "
                              "без шифрования вход не выполняется")
            .arg(scheme_probe_timeout_ms / 1000);
    case request_failure::kind::tls_refused:
        return QStringLiteral("Защищённое соединение (TLS) не установлено: сервер отказал в нём, "
                              "без шифрования вход не выполняется");
    case request_failure::kind::tls_unreachable:
        return QStringLiteral("Защищённое соединение (TLS) не установлено: сервер не принял подключение, "
                              "без шифрования вход не выполняется");
    case request_failure::kind::cancelled:
        return QStringLiteral("Запрос к серверу отменён");
    }
    return QString();
}

} // namespace api
