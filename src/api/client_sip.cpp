// api::client: intercom ticker, controlled devices, intercom audio sessions,
// talk-back (cameraTalk) and the account's SIP registration data.
#include "api/client.h"

#include "api/form_encoding.h"
#include "api/sip_target.h"
#include "core/logs/journal.h"
#include "core/utils/network.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDebug>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkProxy>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace api {

namespace {

// The object for Qt debug messages: its "Password" shown as "hidden".
QJsonObject without_password(QJsonObject object)
{
    const QString key = QStringLiteral("Password");
    if (object.contains(key))
        object.insert(key, QStringLiteral("hidden"));
    return object;
}

} // namespace

QString client::GetIntercomTickerText(int camera, bool* failed)
{
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera)}};
    QJsonDocument reply;
    QString error;
    const bool ok = requestPath(QStringLiteral("/api/GetIntercomTickerText"), fields, reply, error);
    if (failed)
        *failed = !ok;
    if (!ok)
        return QString();
    const QJsonObject object = reply.object();
    if (object.contains(QStringLiteral("Enabled")) && object.contains(QStringLiteral("Text"))
        && object.value(QStringLiteral("Enabled")).toInt() != 0)
        return object.value(QStringLiteral("Text")).toString();
    return QString();
}

bool client::SetIntercomTickerText(int camera, int enabled, const QString& text)
{
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera)},
                            {QStringLiteral("Enabled"), QString::number(enabled)},
                            {QStringLiteral("Text"), text},
                            {QStringLiteral("Timeout"), QStringLiteral("100")}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/SetIntercomTickerText"), fields, reply, error))
        return false;
    logs::journal::instance()->debug_json(logs::category::api, source(), QStringLiteral("SetIntercomTickerText"), reply,
                                          true);
    return true;
}

bool client::callControlledDevice(int device, int camera)
{
    const form_items fields{{QStringLiteral("CameraID"), QString::number(camera)},
                            {QStringLiteral("ControlledDeviceID"), QString::number(device)}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/callControlledDevice"), fields, reply, error))
        return false;
    const QJsonObject object = reply.object();
    // Only a JSON boolean counts: a number 1 is false.
    return !object.isEmpty() && object.contains(QStringLiteral("Result"))
           && object.value(QStringLiteral("Result")).toBool(false);
}

QJsonArray client::openIntercomAudioSessions(const QList<int>& cameras)
{
    const QString ids = join_ids(cameras);
    logs::journal::instance()->debug(logs::category::api, source(), QStringLiteral("openIntercomAudioSessions"),
                                     QStringLiteral("Camera IDs: %1").arg(ids), logs::flag::merge);
    const form_items fields{{QStringLiteral("CameraIDList"), ids}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/openintercomaudiosessions"), fields, reply, error))
        return QJsonArray();
    return reply.object().value(QStringLiteral("Sessions")).toArray();
}

void client::closeIntercomAudioSessions(const QList<int>& sessions)
{
    const QString ids = join_ids(sessions);
    logs::journal::instance()->debug(logs::category::api, source(), QStringLiteral("closeIntercomAudioSessions"),
                                     QStringLiteral("Audio session IDs: %1").arg(ids), logs::flag::merge);
    const form_items fields{{QStringLiteral("IDList"), ids}};
    QJsonDocument reply;
    QString error;
    requestPath(QStringLiteral("/api/closeintercomaudiosessions"), fields, reply, error);
}

QString client::cameraTalk(const common::camera::ident& camera, const QString& format, int bitrate,
                           const QString& path, const QByteArray& audio, bool* late)
{
    if (late)
        *late = false;
    if (audio.isEmpty()) {
        form_items fields;
        if (camera.id != 0)
            fields.append({QStringLiteral("ID"), QString::number(camera.id)});
        if (!format.isEmpty()) {
            fields.append({QStringLiteral("Format"), format});
            if (bitrate != 0)
                fields.append({QStringLiteral("Bitrate"), QString::number(static_cast<uint>(bitrate))});
        }
        QJsonDocument reply;
        QString error;
        if (!requestPath(path.isEmpty() ? QStringLiteral("/api/cameraTalk") : path, fields, reply, error, QString(),
                         talk_timeout_ms))
            return QString();
        return reply.object().value(QStringLiteral("ProxyURL")).toString();
    }

    // A chunk of audio: its own connection to this server (or the application's
    // proxy), outside the Qt transport. Whatever comes back is dropped. The post
    // runs on a worker thread so that connect, send and answer together end within
    // talk_timeout_ms of this client's clock: the library bounds each step but not
    // their sum, so a late post is cut by shutting its connection down.
    const session current = snapshot();
    const std::string base = QString(current.scheme + QStringLiteral("://") + current.address).toStdString();
    auto http = std::make_shared<httplib::Client>(base);
    // The system's CA store, as the Qt transport, unless untrusted servers are allowed.
    http->enable_server_certificate_verification(!ignore_ssl_errors());
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (!proxy.hostName().isEmpty())
        http->set_proxy(proxy.hostName().toStdString(), proxy.port());
    const std::chrono::milliseconds limit(talk_timeout_ms);
    http->set_connection_timeout(limit);
    http->set_read_timeout(limit);
    http->set_write_timeout(limit);
    // The answer is dropped: the library is not to unpack it (unbounded) either.
    http->set_decompress(false);
    http->set_default_headers({{"Accept-Encoding", utils::unpacked_encoding}});
    // httplib::Params is a multimap ordered by name: "Content" comes before "SessionID".
    const httplib::Params params{{"Content", audio.toBase64().toStdString()},
                                 {"SessionID", current.session_id.toStdString()}};
    struct post_state {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false;
    };
    auto state = std::make_shared<post_state>();
    std::thread worker([http, state, target = path.toStdString(), params] {
        http->Post(target.c_str(), params);
        std::lock_guard<std::mutex> guard(state->mutex);
        state->done = true;
        state->done_changed.notify_all();
    });
    utils::clock* clock = time_source.load();
    const utils::clock::steady_point start = clock->steady();
    bool cut = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->done) {
            state->done_changed.wait_for(lock, std::chrono::milliseconds(10));
            if (state->done || clock->steady() - start < limit)
                continue;
            // Until the worker ends: a connection still being made is shut down
            // as soon as it exists.
            cut = true;
            lock.unlock();
            http->stop();
            lock.lock();
        }
    }
    worker.join();
    if (late)
        *late = cut;
    return QString();
}

QJsonObject client::GetSipAccountDevice(const QString& serial)
{
    const form_items fields{{QStringLiteral("SerialNumber"), serial}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/GetSipAccountDevice"), fields, reply, error))
        return QJsonObject();
    const QJsonObject object = reply.object();
    qDebug() << QJsonDocument(without_password(object));
    return object;
}

void client::load_sip_data()
{
    sip_data_loaded = true;
    settings::manager* manager = settings::manager::instance();
    const settings::account account = manager->current_account();
    settings::user_settings user = manager->user_settings();
    QString serial = user.sip.sn;
    if (serial.isEmpty()) {
        serial = QUuid::createUuid().toString(QUuid::WithBraces);
        user.sip.sn = serial;
        manager->set_user_settings(account, user);
    }
    const QJsonObject object = GetSipAccountDevice(serial);
    qDebug() << "sip_data:" << without_password(object);
    if (object.isEmpty())
        return;
    const QJsonObject stored = stored_settings();
    const QString host = stored.value(QStringLiteral("SipServerHost")).toString();
    const QString port = QString::number(stored.value(QStringLiteral("SipServerTCPPort")).toInt(10));
    const QString login = object.value(QStringLiteral("Login")).toString();
    const QString password = object.value(QStringLiteral("Password")).toString();
    qDebug() << "sip_login" << login;
    if (!host.isEmpty()) {
        hand_sip_data(sip_data{host, port, login, password, true}, user.sip.enable);
        return;
    }
    const sip_target target = current_sip_target();
    if (user.sip.enable && target.init)
        target.init();
}

} // namespace api
