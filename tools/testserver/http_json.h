// JSON bodies of the test server's answers.
#pragma once

#include <httplib.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace testserver {

// Sets res to the compact JSON text with "application/json" and the given status.
void send_json(httplib::Response& res, const QJsonObject& body, int status = 200);
void send_json(httplib::Response& res, const QJsonArray& body, int status = 200);

} // namespace testserver
