#include "updater/updater.h"

#include "api/client.h"
#include "core/utils/app_version.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/network.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <limits>

namespace utils {

namespace {

const QString finished_function = QStringLiteral("s_request_finished");

// The service answers with a few kilobytes; anything far larger is refused.
constexpr qint64 max_reply_bytes = 512 * 1024;
// The timer's interval is a 32-bit count of milliseconds.
constexpr qint64 hour_ms = 3600000;
constexpr qint64 max_recheck_hours = std::numeric_limits<int>::max() / hour_ms;

const char* const oversized_property = "velunar_oversized";

void register_types()
{
    qRegisterMetaType<updates::update_info>("utils::updater::update_info");
    qRegisterMetaType<updater::check_type>("utils::updater::check_type");
    qRegisterMetaType<updater::error_type>("utils::updater::error_type");
}

// The address of the main server as its API client keeps it; empty when none.
QString main_server_address()
{
    const db::server* main = db::servers::instance()->find(QString());
    return main && main->api() ? main->api()->getServerAddress(false) : QString();
}

} // namespace

updater* updater::instance()
{
    // Never destroyed: its network manager must not outlive the application object.
    static updater* const the_updater = new updater(settings::manager::instance()->app_settings());
    return the_updater;
}

QString updater::os_name()
{
    static const QString name = QStringLiteral("Linux");
    return name;
}

updater::updater(const settings::app_settings& settings, QObject* parent, utils::clock* time_source)
    : QObject(parent)
    , mixins::logging::writer(logs::category::updater, QString())
    , config(settings.updates)
    , network(new QNetworkAccessManager(this))
    , clock(utils::clock::or_system(time_source))
{
    register_types();
    // 0 would switch the time-out off and leave a silent service pending for good.
    const qint64 timeout_ms = qBound<qint64>(1, config.timeout_ms, std::numeric_limits<int>::max());
    network->setTransferTimeout(static_cast<int>(timeout_ms));

    if (config.enabled) {
        // Below an hour the service would be asked continuously.
        recheck_ms = static_cast<int>(qBound<qint64>(1, config.recheck_interval_hours, max_recheck_hours) * hour_ms);
        schedule_recheck();
        check(check_type::automatic, false);
    }
}

void updater::schedule_recheck()
{
    clock->single_shot(recheck_ms, this, [this] {
        schedule_recheck();
        check(check_type::automatic, false);
    });
}

updater::~updater()
{
    // The network manager deletes the reply; its end must not reach this half-destroyed object.
    if (reply) {
        reply->disconnect(this);
        reply->abort();
    }
}

QUrl updater::request_url() const
{
    // Any query of the configured address is replaced.
    QUrl url(config.url);
    const QByteArray query = "build=" + QUrl::toPercentEncoding(QString::number(app_build())) + "&os="
                             + QUrl::toPercentEncoding(os_name()) + "&server="
                             + QUrl::toPercentEncoding(main_server_address());
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void updater::check(check_type next_type, bool next_silent)
{
    QMutexLocker lock(&mutex);
    if (reply) {
        // The pending request answers this call too: a reporting call makes it report,
        // under the user's type when the user asked.
        bool changed = false;
        if (!next_silent && silent) {
            silent = false;
            type = next_type;
            changed = true;
        } else if (!next_silent && next_type == check_type::user && type != check_type::user) {
            type = check_type::user;
            changed = true;
        }
        const check_type reported = type;
        lock.unlock();
        if (changed)
            emit started(reported);
        return;
    }

    type = next_type;
    silent = next_silent;
    QNetworkRequest request(request_url());
    // Unpacked: the bound below holds on the bytes that come.
    utils::ask_unpacked(request);
    QNetworkReply* sent = network->get(request);
    reply = sent;
    connect(sent, &QNetworkReply::downloadProgress, this, [sent](qint64 received, qint64) {
        if (received > max_reply_bytes && !sent->property(oversized_property).toBool()) {
            sent->setProperty(oversized_property, true);
            sent->abort();
        }
    });
    connect(sent, &QNetworkReply::finished, this, &updater::s_request_finished);
    const bool report = !silent;
    const check_type reported = type;
    lock.unlock();
    if (report)
        emit started(reported);
}

updater::update_info updater::last_info() const
{
    QMutexLocker lock(&mutex);
    return last;
}

QDateTime updater::last_check() const
{
    QMutexLocker lock(&mutex);
    return last_time;
}

void updater::s_request_finished()
{
    QMutexLocker lock(&mutex);
    QNetworkReply* done = reply;
    if (!done || done != sender())
        return;
    const bool oversized = done->property(oversized_property).toBool();
    // A reply that failed to connect was never opened.
    const QByteArray body = oversized || !done->isOpen() ? QByteArray() : done->read(max_reply_bytes + 1);
    const QNetworkReply::NetworkError code = done->error();
    const QString error_text = done->errorString();
    done->deleteLater();

    last = update_info();
    last_time = clock->now();
    reply = nullptr;
    const check_type reported = type;
    const bool report = !silent;

    const auto fail = [&](error_type kind, const QString& record, const QString& description) {
        mixins::logging::writer::error(finished_function, record);
        lock.unlock();
        if (report)
            emit error(kind, description, reported);
    };
    const auto none_found = [&] {
        info(finished_function, QStringLiteral("No updates found"));
        lock.unlock();
        if (report)
            emit up_to_date(reported);
    };

    if (oversized || body.size() > max_reply_bytes) {
        const QString text = QStringLiteral("The reply is larger than %1 bytes").arg(max_reply_bytes);
        fail(error_type::data, text, text);
        return;
    }
    if (code != QNetworkReply::NoError) {
        // Up to 100 the network layer failed; above, a proxy or the service answered.
        fail(code <= 100 ? error_type::network : error_type::server,
             QStringLiteral("Network error %1: \"%2\"").arg(int(code)).arg(error_text), error_text);
        return;
    }

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        fail(error_type::data, QStringLiteral("Parse error: \"%1\"").arg(parse.errorString()), parse.errorString());
        return;
    }
    debug_json(finished_function, document, true);

    const QJsonObject object = document.object();
    if (object.isEmpty()) {
        fail(error_type::data, QStringLiteral("Empty object"), QStringLiteral("JSON responce object is empty"));
        return;
    }
    const QString flag_key = QStringLiteral("update_available");
    if (object.contains(flag_key)) {
        if (object.value(flag_key).toBool(false)) {
            fail(error_type::data, QStringLiteral("Unexpected { \"update_available\": true }"),
                 QStringLiteral("JSON response object field \"update_available\" has unexpected value"));
        } else {
            none_found();
        }
        return;
    }

    update_info offered;
    try {
        offered.read(object);
    } catch (const utils::json::parse_exception& e) {
        const QString text = QString::fromUtf8(e.what());
        fail(error_type::data, QStringLiteral("Parse exception: %1").arg(text), text);
        return;
    }
    if (static_cast<quint32>(offered.build) <= app_build()) {
        none_found();
        return;
    }
    last = offered;
    lock.unlock();
    if (report)
        emit available(offered, reported);
}

} // namespace utils
