// Which server, login and session a password-change demand is about.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace api {

struct password_change_context {
    // 0: the login reply required a change; 1: a request was refused for it (or
    // the automatic re-login found the change required).
    int reason = 0;
    QString server_address; // without scheme
    QString scheme;         // "https" or "http", as the session was made
    QString login;
    QString session_id;
    // The server's refusal ("ChangePasswordNotAllowedMessage"); empty when a
    // change is allowed.
    QString message;

    // Server address and session id are both set.
    bool is_valid() const;
};

} // namespace api

Q_DECLARE_METATYPE(api::password_change_context)
