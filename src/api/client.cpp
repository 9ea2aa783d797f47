#include "api/client.h"

#include "api/auth_events.h"
#include "api/password_change_context.h"
#include "settings/manager.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace api {

client::client(const QString& server_id)
    : server_ident(server_id)
    , async_manager(std::make_unique<QNetworkAccessManager>())
    , cancelled(std::make_unique<utils::stop_switch>())
{
    async_cb_type();
    const settings::app_settings app = settings::manager::instance()->app_settings();
    ignore_ssl = app.settings.ignore_ssl_errors;
    state.app_server = app.app_server;
    async_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QObject::connect(async_manager.get(), &QNetworkAccessManager::finished, async_manager.get(),
                     [this](QNetworkReply* reply) { handle_async_reply(reply); }, Qt::DirectConnection);
}

// Ends the asynchronous requests still running; their callbacks are not called.
client::~client()
{
    async_manager->disconnect();
}

void client::set_ignore_ssl_errors(bool ignore)
{
    ignore_ssl = ignore;
}

bool client::ignore_ssl_errors() const
{
    return ignore_ssl;
}

void client::set_app_server(const QString& host)
{
    std::lock_guard<std::mutex> guard(mutex);
    state.app_server = host;
}

client::session client::snapshot() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state;
}

QJsonObject client::stored_settings() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.user_settings;
}

QString client::source() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.address;
}

void client::setSessionID(const QString& session_id)
{
    std::lock_guard<std::mutex> guard(mutex);
    state.session_id = session_id;
}

QString client::getServerAddress(bool with_scheme) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return with_scheme ? QStringLiteral("%1://%2").arg(state.scheme, state.address) : state.address;
}

QString client::getSessionID() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.session_id;
}

QString client::getLogin() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.login;
}

QString client::getPassword() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.password;
}

int client::getUserID() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.user_id;
}

int client::getTimeOffset() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.time_offset;
}

bool client::changePasswordAtNextLogin() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.change_required;
}

QString client::getChangePasswordNotAllowedMessage() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state.change_refusal;
}

void client::notifyPasswordChangeRequired(int reason)
{
    const session s = snapshot();
    password_change_context context;
    context.reason = reason;
    context.server_address = s.address;
    context.scheme = s.scheme;
    context.login = s.login;
    context.session_id = s.session_id;
    context.message = s.change_refusal;
    emit auth_events::instance()->password_change_required(context);
}

} // namespace api
