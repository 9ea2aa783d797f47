// The login window and the scheme of a sign-in: a server typed or saved without one
// is signed in to over https, or over http only after the user agreed; the account
// keeps the scheme it signed in over.
#include "settings_ui/LoginDialog.h"

#include "api/transport_limits.h"
#include "widgets/dialog_runners.h"

#include <QtWidgets/QMessageBox>

namespace {

// Why TLS came to nothing, as the question tells it.
QString no_tls_reason(const api::request_failure& failure)
{
    switch (failure.what) {
    case api::request_failure::kind::tls_stalled:
        return QStringLiteral("сервер не завершил его установку за %1 с").arg(api::scheme_probe_timeout_ms / 1000);
    case api::request_failure::kind::tls_unreachable:
        return QStringLiteral("сервер не принял подключение");
    default:
        return QStringLiteral("сервер отказал в нём");
    }
}

} // namespace

bool LoginDialog::agree_to_plain_http(const QString& server, const api::request_failure& failure)
{
    const QString text =
        QStringLiteral("Защищённое соединение (TLS) с сервером %1 не установлено: %2.\n\n"
                       "Войти без шифрования (http)? Пароль будет передан открытым текстом, и его сможет "
                       "прочитать любой, через кого идёт соединение. Отвечайте «Да», только если знаете, что "
                       "этот сервер работает без шифрования: выбор сохранится, адрес получит \"http://\".")
            .arg(server, no_tls_reason(failure));
    return widgets::dialog_runners::run_message(this, QMessageBox::Warning, QStringLiteral("Соединение без шифрования"),
                                                text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

settings::account LoginDialog::with_signed_scheme(const settings::account& account) const
{
    const bool bare = !account.server.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                      && !account.server.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // Only https comes from a probe; a server that spoke TLS keeps it from now on.
    if (!bare || signing_scheme != QLatin1String("https"))
        return account;
    settings::account signed_account = account;
    signed_account.server = QStringLiteral("https://") + account.server;
    return signed_account;
}
