#include "api_fixture.h"

#include "core/logs/journal.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>

#include <limits>

namespace apitest {

const QString op_password = QStringLiteral("p&ss w+rd%");

QStringList journal_lines_since(qint64 id)
{
    QStringList out;
    const auto records = logs::journal::instance()->records(id + 1, std::numeric_limits<qint64>::max(),
                                                           logs::message_level::trace);
    for (const logs::record& r : records)
        out.append(r.function + QLatin1Char(' ') + r.lines.join(QLatin1Char('\n')));
    return out;
}

QStringList api_records_since(qint64 id)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, logs::category::api))
        out.append(r.lines.join(QLatin1Char('\n')));
    return out;
}

QString find_containing(const QStringList& texts, const QString& needle)
{
    for (const QString& text : texts) {
        if (text.contains(needle))
            return text;
    }
    return QString();
}

namespace {

QJsonObject body_rule(const QString& path, const QJsonDocument& body)
{
    return {{"path", path}, {"body", QString::fromUtf8(body.toJson(QJsonDocument::Compact))}};
}

} // namespace

QJsonObject body_rule(const QString& path, const QJsonObject& body)
{
    return body_rule(path, QJsonDocument(body));
}

QJsonObject array_body_rule(const QString& path, const QJsonArray& body)
{
    return body_rule(path, QJsonDocument(body));
}

QStringList paths(const QList<testsupport::logged_request>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out.append(r.path);
    return out;
}

QStringList items(const testsupport::logged_request& request)
{
    QStringList out;
    for (const auto& p : request.pairs)
        out.append(p.first + QLatin1Char('=') + p.second);
    return out;
}

int camera_count(api::client& client, bool skip_devices)
{
    api::form_items fields;
    if (skip_devices)
        fields.append({QStringLiteral("SkipDevices"), QStringLiteral("1")});
    QJsonDocument reply;
    QString error;
    client.requestPath(QStringLiteral("/api/getCameras"), fields, reply, error);
    return reply.array().size();
}

std::unique_ptr<api::client> client_for(testsupport::test_server& server)
{
    auto c = std::make_unique<api::client>();
    c->set_ignore_ssl_errors(server.is_tls());
    if (!c->setServerAddress(server.address()))
        return nullptr;
    return c;
}

std::unique_ptr<api::client> signed_in(testsupport::test_server& server, const QString& login,
                                       const QString& password)
{
    auto c = client_for(server);
    QString error;
    if (!c || !c->login(login, password, error))
        return nullptr;
    return c;
}

} // namespace apitest
