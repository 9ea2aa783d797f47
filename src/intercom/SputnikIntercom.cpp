#include "intercom/SputnikIntercom.h"

#include "core/utils/clock.h"
#include "core/utils/network.h"
#include "settings/manager.h"

#include <QtCore/QDebug>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>

namespace {

const QString devices_path = QStringLiteral("/api/v1/account/devices/intercoms");

QHttpPart text_part(const QString& name, const QByteArray& body)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(body);
    return part;
}

// A quote or a line break in a file name would end the header value early.
QString header_safe(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char('_');
    }
    return text;
}

} // namespace

SputnikIntercom::service SputnikIntercom::service::from_settings()
{
    const settings::app_settings app = settings::manager::instance()->app_settings();
    return service{app.settings.intercom_service_url, app.settings.ignore_ssl_errors};
}

SputnikIntercom::SputnikIntercom(const QString& serial_, const QString& token_, const service& where_)
    : mixins::logging::writer(logs::category::sound, QString())
    , serial(serial_)
    , token(token_)
    , where(where_)
{
    if (!token.isEmpty())
        network = new QNetworkAccessManager(this);
    else
        qWarning("Empty token");
}

SputnikIntercom::~SputnikIntercom() = default;

QString SputnikIntercom::usable_base()
{
    QString base = where.base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    if (base.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        error(QStringLiteral("usable_base"),
              QStringLiteral("Outside intercom service address is not usable: %1").arg(where.base));
        return QString();
    }
    return base;
}

QNetworkRequest SputnikIntercom::make_request(const QString& url) const
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", ("Bearer " + token).toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Unpacked: the network layer would unpack a packed reply without bound.
    utils::ask_unpacked(request);
    return request;
}

void SputnikIntercom::logRequest(const QNetworkRequest& request, const QByteArray& body)
{
    QString text = QStringLiteral("URL: %1").arg(request.url().toString());
    for (const QByteArray& name : request.rawHeaderList()) {
        const bool secret = name.compare("Authorization", Qt::CaseInsensitive) == 0;
        text += QStringLiteral(" Header: %1 | %2")
                    .arg(QString::fromUtf8(name),
                         secret ? QStringLiteral("hidden") : QString::fromUtf8(request.rawHeader(name)));
    }
    if (!body.isEmpty())
        text += QStringLiteral(" Body: %1").arg(QString::fromUtf8(body));
    info(QStringLiteral("logRequest"), text);
}

bool SputnikIntercom::parseResponse(const QByteArray& reply, const QString& url)
{
    const QString text = QString::fromUtf8(reply);
    info(QStringLiteral("parseResponse"), QStringLiteral("Response from %1 : %2").arg(url, text));
    if (!reply.isEmpty() && !reply.contains("error") && !reply.contains("404")) {
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        if (object.contains(QStringLiteral("status"))
            && object.value(QStringLiteral("status")).toVariant().toString().toLower() == QLatin1String("ok")) {
            info(QStringLiteral("parseResponse"), QStringLiteral("Request %1 successful.").arg(url));
            return true;
        }
        return false;
    }
    error(QStringLiteral("parseResponse"), QStringLiteral("Bad response from %1 : %2").arg(url, text));
    return false;
}

QByteArray SputnikIntercom::finish(QNetworkReply* reply, const QString& url)
{
    connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
        if (where.ignore_ssl_errors) {
            reply->ignoreSslErrors();
            return;
        }
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        error(QStringLiteral("sslErrors"), QStringLiteral("Untrusted certificate: %1").arg(texts.join(QStringLiteral("; "))));
    });
    QByteArray body;
    bool too_large = false;
    connect(reply, &QNetworkReply::readyRead, reply, [&body, &too_large, reply] {
        const QByteArray piece = reply->readAll();
        if (body.size() + piece.size() > max_reply_bytes) {
            too_large = true;
            reply->abort();
            return;
        }
        body += piece;
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    utils::clock* clock = utils::clock::or_system(time);
    const utils::clock::steady_point started = clock->steady();
    const auto elapsed_ms = [clock, started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->steady() - started).count();
    };
    QTimer check;
    check.setInterval(stop_check_ms);
    bool timed_out = false;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (stop && stop->load()) {
            reply->abort();
        } else if (elapsed_ms() >= timeout_ms) {
            timed_out = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        check.start();
        loop.exec();
    }
    if (!too_large && reply->isReadable())
        body += reply->readAll().left(static_cast<int>(max_reply_bytes - body.size()));
    const QNetworkReply::NetworkError code = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timed_out) {
        error(QStringLiteral("finish"), QStringLiteral("No reply from %1 within %2 ms").arg(url).arg(timeout_ms));
        failed = failure::no_reply;
    } else if (too_large) {
        error(QStringLiteral("finish"), QStringLiteral("Reply from %1 is too large").arg(url));
        failed = failure::refused;
    } else if (code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied) {
        error(QStringLiteral("finish"), QStringLiteral("Request to %1 failed: %2").arg(url, reply->errorString()));
        failed = failure::no_reply;
    } else if (code != QNetworkReply::NoError || status >= 300) {
        error(QStringLiteral("finish"), QStringLiteral("Request to %1 refused: HTTP %2").arg(url).arg(status));
        failed = failure::refused;
    }
    delete reply;
    if (too_large)
        body.clear();
    return body;
}

QString SputnikIntercom::findDeviceId()
{
    failed = failure::no_address;
    if (!network)
        return QString();
    const QString base = usable_base();
    if (base.isEmpty())
        return QString();
    failed = failure::none;
    QUrl url(base + devices_path);
    url.setQuery(QStringLiteral("search=%1&page=1").arg(QString::fromLatin1(QUrl::toPercentEncoding(serial))));
    const QString url_text = url.toString();
    const QNetworkRequest request = make_request(url_text);
    logRequest(request, QByteArray());
    const QByteArray reply = finish(network->get(request), url_text);
    parseResponse(reply, url_text);
    if (failed != failure::none)
        return QString();

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error_nofunc(QStringLiteral("Invalid JSON data: %1").arg(QString::fromUtf8(reply)));
        failed = failure::refused;
        return QString();
    }
    const qint64 wanted = serial.toLongLong();
    for (const QJsonValue& v : document.object().value(QStringLiteral("intercoms")).toArray()) {
        const QJsonObject device = v.toObject();
        if (static_cast<qint64>(device.value(QStringLiteral("motherboard_id")).toDouble()) == wanted)
            return device.value(QStringLiteral("device_id")).toString();
    }
    // The service does not know this intercom.
    failed = failure::refused;
    return QString();
}

bool SputnikIntercom::sendEmergency(const QString& file, int duration, const QString& device_id)
{
    failed = failure::no_address;
    if (device_id.isEmpty() || !network)
        return false;
    auto* input = new QFile(file);
    if (!input->open(QIODevice::ReadOnly) || input->size() > max_file_bytes) {
        error(QStringLiteral("sendEmergency"), QStringLiteral("Cannot read the file %1").arg(file));
        delete input;
        failed = failure::file;
        return false;
    }
    const QString base = usable_base();
    if (base.isEmpty()) {
        delete input;
        return false;
    }
    failed = failure::none;
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file_part;
    file_part.setHeader(QNetworkRequest::ContentDispositionHeader,
                        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(header_safe(file)));
    file_part.setBodyDevice(input);
    input->setParent(form);
    form->append(file_part);
    form->append(text_part(QStringLiteral("type"), "start_emergency"));
    form->append(text_part(QStringLiteral("unlock"), "0"));
    form->append(text_part(QStringLiteral("duration"), QByteArray::number(duration)));
    form->append(text_part(QStringLiteral("emergency_id"), "1"));

    const QString url = base + devices_path + QLatin1Char('/')
                        + QString::fromLatin1(QUrl::toPercentEncoding(device_id)) + QStringLiteral("/emergency");
    const QNetworkRequest request = make_request(url);
    logRequest(request, QByteArray());
    QNetworkReply* reply = network->post(request, form);
    form->setParent(reply);
    const QByteArray answer = finish(reply, url);
    const bool ok = parseResponse(answer, base + devices_path);
    if (!ok && failed == failure::none)
        failed = failure::refused;
    return ok;
}
