#include "http_json.h"

#include <QtCore/QJsonDocument>

namespace testserver {

namespace {

void send_document(httplib::Response& res, const QJsonDocument& doc, int status)
{
    const QByteArray text = doc.toJson(QJsonDocument::Compact);
    res.status = status;
    res.set_content(text.constData(), static_cast<size_t>(text.size()), "application/json");
}

} // namespace

void send_json(httplib::Response& res, const QJsonObject& body, int status)
{
    send_document(res, QJsonDocument(body), status);
}

void send_json(httplib::Response& res, const QJsonArray& body, int status)
{
    send_document(res, QJsonDocument(body), status);
}

} // namespace testserver
