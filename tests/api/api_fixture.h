// What the API client tests share: a started test server, a client pointed at it,
// and the journal text written meanwhile.
#pragma once

#include "api/client.h"
#include "support/test_server.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <memory>

namespace apitest {

// The fixture users (tests/data/users.json).
extern const QString op_password; // "p&ss w+rd%"

// Every journal record newer than id, all categories, one text line each.
QStringList journal_lines_since(qint64 id);
// The records of category API newer than id, each as its lines joined by "\n".
QStringList api_records_since(qint64 id);
// The first of the texts that holds needle; empty when none does.
QString find_containing(const QStringList& texts, const QString& needle);

// A test-server rule that answers the next request to path with this JSON body.
QJsonObject body_rule(const QString& path, const QJsonObject& body);
QJsonObject array_body_rule(const QString& path, const QJsonArray& body);

// The paths of the logged requests, in order.
QStringList paths(const QList<testsupport::logged_request>& requests);
// "Name=Value" of each decoded item, in order.
QStringList items(const testsupport::logged_request& request);

// The cameras in the reply of "/api/getCameras" (asked with "SkipDevices" when
// skip_devices is set); 0 when the reply is not a list.
int camera_count(api::client& client, bool skip_devices = false);

// A client whose address is the server's (scheme probed, "/api/settings" asked).
std::unique_ptr<api::client> client_for(testsupport::test_server& server);
// The same, signed in as the user; null when that fails.
std::unique_ptr<api::client> signed_in(testsupport::test_server& server, const QString& login,
                                       const QString& password);

} // namespace apitest
