// The relay as a registrar that goes down and comes back fresh: silent for a while,
// then answering again on the same port without the bindings it had.
#include "sip_relay.h"

#include "http_json.h"

#include <QtCore/QJsonDocument>

#include <chrono>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace testserver {

namespace {

long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int max_restart_seconds = 600;

} // namespace

void sip_relay::restart_after(int seconds)
{
    down_until_ms = now_ms() + 1000LL * seconds;
}

void sip_relay::pause_if_asked()
{
    if (down_until_ms.load() == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        bindings.clear();
    }
    // The socket stays bound and what comes is dropped unanswered: a port closed for
    // the while could be taken by another program on the machine (another test's
    // relay), whose answers would reach the client in place of silence.
    std::vector<char> dropped(max_datagram);
    while (!stopping && now_ms() < down_until_ms.load()) {
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && ::poll(&p, 1, 20) > 0)
            ::recv(fd, dropped.data(), dropped.size(), 0);
        else if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    down_until_ms = 0;
}

void sip_relay::add_restart_route(httplib::Server& http)
{
    http.Post("/_control/sip/restart", [this](const httplib::Request& req, httplib::Response& res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const int seconds = body.value(QStringLiteral("seconds")).toInt(-1);
        if (seconds < 0 || seconds > max_restart_seconds) {
            send_json(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("seconds from 0 to 600")}}, 400);
            return;
        }
        restart_after(seconds);
        send_json(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
}

} // namespace testserver
