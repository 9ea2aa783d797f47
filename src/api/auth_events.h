// Announces to the windows what the API clients learn of their servers: a demand for
// a new password, a refused session, the scheme a server is reached with.
#pragma once

#include "api/password_change_context.h"

#include <QtCore/QObject>

namespace api {

// Lives on the application's main thread. Clients emit from whatever thread
// their request ran on; receivers on the main thread get the signal queued.
class auth_events : public QObject
{
    Q_OBJECT

public:
    // Created on the first call (thread-safe), never destroyed; registers the
    // meta-type "api::password_change_context".
    static auth_events* instance();

signals:
    void password_change_required(api::password_change_context context);
    // The server of this ident ("" the main server) answered a request of a signed-in
    // session with HTTP 401: the client signs in again. Once until it accepts a
    // request of the session again.
    void session_refused(QString server_ident);
    // A client took this address ("host[:port]") with this scheme ("https" or "http")
    // for its requests, the sign-in's among them.
    void server_scheme(QString address, QString scheme);

private:
    auth_events();
};

} // namespace api
